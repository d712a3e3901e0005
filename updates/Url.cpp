/*
 * Wraps libcurl's URL functions in a plain value type. Parse and Resolve both start from
 * ParseHandle, whose handle frees itself, and copy the parts out through PartOf, so no curl memory
 * outlives a call. EscapeDataString and IsLoopback work on text alone.
 */
#include "updates/Url.h"

#include "base/Errors.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

namespace velmaro::updates {

namespace {

struct HandleFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Handle = std::unique_ptr<CURLU, HandleFree>;

constexpr unsigned kParseFlags = CURLU_ALLOW_SPACE;

std::string PartOf(CURLU* url, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) {
        return {};
    }
    // curl allocates the part for the caller, so it is copied and then released with curl_free.
    std::string text(value);
    curl_free(value);
    return text;
}

Handle ParseHandle(std::string_view text) {
    Handle url(curl_url());
    const std::string copy(text);
    // curl takes a C string and would stop at an embedded NUL, accepting only the front of the
    // text; such input is refused instead.
    if (!url || copy.find('\0') != std::string::npos ||
        curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), kParseFlags) != CURLUE_OK) {
        return nullptr;
    }
    return url;
}

}  // namespace

std::optional<Url> Url::Parse(std::string_view text) {
    const Handle handle = ParseHandle(text);
    if (!handle) {
        return std::nullopt;
    }
    Url url;
    url.Scheme = PartOf(handle.get(), CURLUPART_SCHEME);
    url.Host = PartOf(handle.get(), CURLUPART_HOST);
    // With this flag an https address that names no port gives "443" instead of nothing.
    url.Port = PartOf(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    url.Path = PartOf(handle.get(), CURLUPART_PATH);
    url.Query = PartOf(handle.get(), CURLUPART_QUERY);
    url.Fragment = PartOf(handle.get(), CURLUPART_FRAGMENT);
    url.UserInfo = PartOf(handle.get(), CURLUPART_USER);
    const std::string password = PartOf(handle.get(), CURLUPART_PASSWORD);
    if (!password.empty()) {
        url.UserInfo += ":" + password;
    }
    return url;
}

std::string Url::Resolve(std::string_view base, std::string_view relative) {
    const Handle handle = ParseHandle(base);
    const std::string copy(relative);
    // Setting a URL on a handle that already holds one makes curl resolve it against the old one.
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, copy.c_str(), kParseFlags) != CURLUE_OK) {
        throw ArgumentError("adres çözümlenemedi: " + std::string(relative));
    }
    return PartOf(handle.get(), CURLUPART_URL);
}

std::string Url::EscapeDataString(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        // char may be signed; without the cast, bytes from 0x80 up could give a negative table
        // index. The UTF-8 letter "ç" (C3 A7) becomes "%C3%A7".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            escaped.push_back(c);
        } else {
            escaped.push_back('%');
            escaped.push_back(kHex[byte >> 4]);
            escaped.push_back(kHex[byte & 0x0f]);
        }
    }
    return escaped;
}

bool Url::IsLoopback() const {
    // curl keeps the brackets around an IPv6 host, hence "[::1]".
    if (Host == "localhost" || Host == "[::1]") {
        return true;
    }
    // 127.0.0.0/8 in dotted decimal; curl has already normalised other IPv4 forms.
    const char* at = Host.data();
    const char* const end = Host.data() + Host.size();
    int first = -1;
    for (int octet = 0; octet < 4; ++octet) {
        int value = -1;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc{} || next == at || value > 255 || (octet < 3 && (next == end || *next != '.'))) {
            return false;
        }
        first = octet == 0 ? value : first;
        at = octet < 3 ? next + 1 : next;
    }
    // All the text must be used up: "127.0.0.1.example.com" passes four octets but stops at a dot,
    // so it is not loopback.
    return at == end && first == 127;
}

}  // namespace velmaro::updates
