/*
 * Starts a Python HTTPS server as a child process and steers it through files in a temporary
 * folder. The constructor makes the certificates and the route list before it spawns the server,
 * whose arguments name those files, then waits for the port file. SetRoute rewrites the route list
 * on disk, Requests reads back the log, and ClientOptions gives a client the CA and the
 * redirection it needs to reach the server under the release host's name.
 */
#include "updates/LocalHttpsServer.h"

#include "base/Json.h"
#include "updates/UpdateChecker.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace velmaro::testing {

namespace {

void Run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// A file that cannot be opened reads as an empty string, so Requests returns an empty list while
// there is no log.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace

LocalHttpsServer::LocalHttpsServer() {
    MakeCertificates();
    WriteRoutes();
    Start();
}

LocalHttpsServer::~LocalHttpsServer() {
    // pid_ is -1 until a process was spawned, and kill with -1 would signal every process it is
    // permitted to. Waiting reaps the child and makes sure it has ended before dir_ is destroyed.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

void LocalHttpsServer::MakeCertificates() {
    const std::string d = dir_.Path().string();
    // One certificate has to match both address forms: the IP for BaseAddress and the release host
    // for ReleaseUrl.
    WriteFile(dir_ / "server.ext",
              "subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:" + updates::UpdateChecker::ReleaseHost() +
                  "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    // The three commands build on each other: the CA first, then the server's key and request,
    // then the CA signs that request with the extensions written above.
    Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj '/CN=Velmaro Test CA'"
        " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
        " -keyout '" +
        d + "/ca.key' -out '" + d + "/ca.pem'");
    Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=localhost'"
        " -keyout '" +
        d + "/server.key' -out '" + d + "/server.csr'");
    Run("openssl x509 -req -days 2 -in '" + d + "/server.csr' -CA '" + d + "/ca.pem' -CAkey '" + d +
        "/ca.key' -CAcreateserial -extfile '" + d + "/server.ext' -out '" + d + "/server.pem'");
}

void LocalHttpsServer::Start() {
    const std::string script = (SourceDir() / "tests/updates/https_test_server.py").string();
    const std::string d = dir_.Path().string();
    std::vector<std::string> args = {
        DebianPython(),    script,     "--cert",           d + "/server.pem", "--key",
        d + "/server.key", "--routes", d + "/routes.json", "--log",           d + "/requests.log",
        "--port-file",     d + "/port"};
    // These pointers refer into the strings of args, so args must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("cannot start the test server");
    }
    // Readiness: the server writes its port once it listens.
    for (int attempt = 0; attempt < 200 && !std::filesystem::exists(dir_ / "port"); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string port = ReadFile(dir_ / "port");
    std::from_chars(port.data(), port.data() + port.size(), port_);
    // The wait above ends after 200 rounds of 50 ms, about 10 seconds. With no port file the text
    // is empty, from_chars leaves port_ at 0, and the timeout surfaces here.
    if (port_ <= 0) {
        throw std::runtime_error("the test server did not start");
    }
}

void LocalHttpsServer::SetRoute(const std::string& path, const Route& route) {
    routes_[path] = route;
    WriteRoutes();
}

void LocalHttpsServer::WriteRoutes() const {
    json::Value all{json::Object{}};
    int index = 0;
    for (const auto& [path, route] : routes_) {
        const std::string bodyFile = (dir_ / ("body" + std::to_string(index++))).string();
        WriteFile(bodyFile, route.Body);
        json::Value entry{json::Object{}};
        entry.Add("status", route.Status);
        entry.Add("body_file", bodyFile);
        json::Value headers{json::Object{}};
        for (const auto& [name, value] : route.Headers) {
            headers.Add(name, value);
        }
        entry.Add("headers", headers);
        // Three states: an unset outer optional leaves the key out, an unset inner one writes
        // null, and a number is written as it is.
        if (route.ContentLength) {
            entry.Add("content_length", *route.ContentLength ? json::Value(**route.ContentLength) : json::Value());
        }
        if (route.SendBytes) {
            entry.Add("send_bytes", static_cast<std::int64_t>(*route.SendBytes));
        }
        entry.Add("stall", route.Stall);
        all.Add(path, entry);
    }
    // Written aside and renamed within one folder, so a reader opens either the old list or the
    // new one, never half a file.
    WriteFile(dir_ / "routes.json.tmp", json::Write(all));
    std::filesystem::rename(dir_ / "routes.json.tmp", dir_ / "routes.json");
}

std::vector<LoggedRequest> LocalHttpsServer::Requests() const {
    std::vector<LoggedRequest> requests;
    std::istringstream lines(ReadFile(dir_ / "requests.log"));
    for (std::string line; std::getline(lines, line);) {
        const json::Value entry = json::Parse(line);
        requests.push_back(
            {entry.Find("path")->AsString(), entry.Find("user_agent")->AsString(), entry.Find("accept")->AsString()});
    }
    return requests;
}

std::string LocalHttpsServer::BaseAddress() const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string LocalHttpsServer::ReleaseUrl(const std::string& fileName) const {
    return "https://" + updates::UpdateChecker::ReleaseHost() + "/indir/files/" + fileName;
}

updates::HttpClientOptions LocalHttpsServer::ClientOptions() const {
    updates::HttpClientOptions options;
    options.CaFile = (dir_ / "ca.pem").string();
    options.ConnectTo = {updates::UpdateChecker::ReleaseHost() + ":443:127.0.0.1:" + std::to_string(port_)};
    return options;
}

}  // namespace velmaro::testing
