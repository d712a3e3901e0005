/*
 * Registers a program to start at logon, through systemd first and a desktop autostart entry as
 * second choice. Plan gathers the unit's path, text and commands without changing the system,
 * Install and Uninstall carry them out, and Status asks systemd and the disk anew. The order of
 * steps matters: systemd reloads after the unit file changes, and the unit is disabled while its
 * file still exists. Tool runs block the caller, each under the limit ToolLimitMs.
 */
#include "archive/MoverService.h"

#include "archive/ArchiveFiles.h"
#include "base/AsciiText.h"
#include "base/Errors.h"
#include "platform/Environment.h"
#include "platform/ToolProcess.h"

namespace velmaro::archive {
namespace {

namespace fs = std::filesystem;

// Goes unescaped into both generated files, so it must stay free of line breaks, percent signs and
// backslashes.
constexpr const char* Description = "Velmaro mostrel: yerel tampondaki işleri arşiv köküne kopyalar ve doğrular.";
constexpr const char* UnitKind = "systemd kullanıcı birimi (oturum açılışında)";
constexpr const char* NotInstalled = "kurulu değil — uygulama açıkken başlatılır";
constexpr const char* FallbackUsed = "systemd kullanıcı birimi kurulamadı; oturum açılışı (autostart) kaydı kullanıldı";

std::string Replace(std::string_view text, char from, std::string_view to) {
    std::string out;
    for (char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

std::string CheckedPath(const fs::path& path) {
    std::string text = path.string();
    // Read as unsigned so that UTF-8 bytes from 0x80 up do not compare as negative values below
    // 0x20. A line break let through would start a new line in the generated file.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            throw ArgumentError("yolda denetim karakteri var: " + text);
        }
    }
    return text;
}

// One argument of ExecStart=: in double quotes with C-style escapes, and the
// specifier and variable signs doubled so that systemd takes them literally.
std::string UnitQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '%': out += "%%"; break;
            case '$': out += "$$"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// One argument of the desktop entry's Exec key: quoted with the characters
// that need it escaped, field codes disabled, then escaped as a string value.
std::string DesktopExecQuoted(const std::string& text) {
    // The layers are applied in this order because a reader undoes the string escapes before the
    // quoting. For a$b the first gives "a\$b" and the second "a\\$b"; one backslash in the path
    // ends up as four.
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += "\"";
    return Replace(Replace(quoted, '\\', "\\\\"), '%', "%%");
}

fs::path ConfigFolder() {
    auto config = platform::EnvironmentValue("XDG_CONFIG_HOME");
    // A relative or empty value is ignored in favour of the default folder.
    if (config && fs::path(*config).is_absolute()) {
        return *config;
    }
    return platform::UserProfileFolder() / ".config";
}

std::string Joined(const ToolCommand& command) {
    std::string out;
    // For the log alone: parts are not quoted, so the result cannot be split back into arguments.
    for (const std::string& part : command) {
        out += (out.empty() ? "" : " ") + part;
    }
    return out;
}

platform::ToolResult Run(const ToolCommand& command) {
    // The command must hold at least the tool name, as front() and begin() + 1 need it.
    return platform::RunTool(command.front(), {command.begin() + 1, command.end()}, MoverService::ToolLimitMs);
}

ToolCommand Systemctl(std::initializer_list<std::string> arguments) {
    ToolCommand command{"systemctl", "--user"};
    command.insert(command.end(), arguments);
    return command;
}

// Runs commands in order until one fails; false then. The log gets every
// command with its exit code, and the failing one's output.
bool RunLogged(const std::vector<ToolCommand>& commands, std::string& log) {
    for (const ToolCommand& command : commands) {
        platform::ToolResult result = Run(command);
        log += Joined(command) + " → " + std::to_string(result.ExitCode) + "; ";
        if (result.ExitCode != 0) {
            log += std::string(ascii::Trim(result.Output)) + " ";
            // Stopping here keeps Install from enabling a unit after a failed reload.
            return false;
        }
    }
    return true;
}

}  // namespace

std::string MoverService::UnitText(const fs::path& mover) {
    std::string path = CheckedPath(mover);
    std::string folder = CheckedPath(mover.parent_path());
    // A start limit interval of 0 turns off systemd's rate limit, so restarts after failures are
    // not cut off; on-failure leaves a mover that exits cleanly stopped. WorkingDirectory takes
    // the rest of the line unquoted, hence just its percent signs are doubled.
    return std::string("[Unit]\n") + "Description=" + Description + "\n" + "StartLimitIntervalSec=0\n" + "\n" +
           "[Service]\n" + "Type=simple\n" + "ExecStart=" + UnitQuoted(path) + "\n" +
           "WorkingDirectory=" + Replace(folder, '%', "%%") + "\n" + "Restart=on-failure\n" + "RestartSec=60\n" + "\n" +
           "[Install]\n" + "WantedBy=default.target\n";
}

std::string MoverService::DesktopText(const fs::path& mover) {
    std::string path = CheckedPath(mover);
    std::string folder = CheckedPath(mover.parent_path());
    // Path has no field codes, so its backslashes are doubled but not its percent signs.
    return std::string("[Desktop Entry]\n") + "Type=Application\n" + "Name=Velmaro mostrel\n" +
           "Comment=" + Description + "\n" + "Exec=" + DesktopExecQuoted(path) + "\n" +
           "Path=" + Replace(folder, '\\', "\\\\") + "\n" + "NoDisplay=true\n" + "Terminal=false\n";
}

fs::path MoverService::UnitPath() {
    return ConfigFolder() / "systemd" / "user" / UnitName;
}

fs::path MoverService::DesktopPath() {
    return ConfigFolder() / "autostart" / DesktopName;
}

ServicePlan MoverService::Plan(const fs::path& mover) {
    fs::path absolute = fs::absolute(mover);
    // On install the reload comes first so that systemd knows the new file before enable; --now
    // also starts or stops the unit at once.
    return ServicePlan{UnitKind,
                       UnitPath(),
                       UnitText(absolute),
                       {Systemctl({"daemon-reload"}), Systemctl({"enable", "--now", UnitName})},
                       {Systemctl({"disable", "--now", UnitName}), Systemctl({"daemon-reload"})}};
}

ServiceStatus MoverService::Install(const fs::path& mover) {
    std::error_code error;
    // Checked before anything is written, so a wrong path leaves the system as it was.
    if (!fs::is_regular_file(mover, error)) {
        return ServiceStatus{false, false, "", "mostrel bulunamadı: " + mover.string()};
    }
    ServicePlan plan = Plan(mover);
    ArchiveFiles& files = SystemArchiveFiles();
    files.CreateFolders(plan.FilePath.parent_path());
    files.WriteText(plan.FilePath, plan.FileContent);
    std::string log;
    if (RunLogged(plan.InstallCommands, log)) {
        return Status();
    }
    // A unit that systemd did not take is not left behind for a later session.
    files.Remove(plan.FilePath);
    try {
        files.CreateFolders(DesktopPath().parent_path());
        files.WriteText(DesktopPath(), DesktopText(fs::absolute(mover)));
        // The autostart entry takes effect at the next logon, so the mover is also started
        // directly for this session.
        platform::StartDetached(fs::absolute(mover));
        ServiceStatus status = Status();
        status.Detail = FallbackUsed;
        return status;
    } catch (const IoError& failure) {
        log += std::string("autostart → ") + failure.what();
    }
    // Asked again because the entry may already be on disk when the start failed.
    ServiceStatus status = Status();
    status.Detail = "kurulum hatası: " + std::string(ascii::Trim(log));
    return status;
}

ServiceStatus MoverService::Uninstall() {
    // The plan serves for its unit path and commands; the name given here shapes just the file
    // text, which Uninstall does not use.
    ServicePlan plan = Plan(ProcessName);
    // Exit codes are ignored, so a unit that was never enabled does not keep the files from being
    // removed.
    Run(plan.UninstallCommands.front());
    ArchiveFiles& files = SystemArchiveFiles();
    files.Remove(plan.FilePath);
    for (auto it = plan.UninstallCommands.begin() + 1; it != plan.UninstallCommands.end(); ++it) {
        Run(*it);
    }
    files.Remove(DesktopPath());
    return Status();
}

ServiceStatus MoverService::Status() {
    // systemd is asked first, so the autostart entry counts just when the unit is not reported as
    // enabled.
    if (Run(Systemctl({"is-enabled", UnitName})).ExitCode == 0) {
        bool running = Run(Systemctl({"is-active", UnitName})).ExitCode == 0;
        return ServiceStatus{true, running, "systemd kullanıcı birimi",
                             running ? "çalışıyor" : "kurulu (oturum açılışında başlar)"};
    }
    if (SystemArchiveFiles().Exists(DesktopPath())) {
        return ServiceStatus{true, platform::ProcessRunning(ProcessName), "oturum açılışı (autostart)", "kurulu"};
    }
    return ServiceStatus{false, false, "", NotInstalled};
}

}  // namespace velmaro::archive
