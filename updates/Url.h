#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmaro::updates {

// An absolute URL split into its parts by libcurl's RFC 3986 parser. Parts that
// are absent are empty; Port is the explicit port or the scheme's default.
struct Url {
    std::string Scheme;
    std::string UserInfo;
    std::string Host;
    std::string Port;
    std::string Path;
    std::string Query;
    std::string Fragment;

    // Nothing for a text that is no absolute URL. Spaces are tolerated, as the
    // file-name rules decide about them later.
    static std::optional<Url> Parse(std::string_view text);
    // `relative` resolved against the absolute `base`; throws ArgumentError when either does not parse.
    static std::string Resolve(std::string_view base, std::string_view relative);
    // Everything but the RFC 3986 unreserved characters percent-encoded (upper-case hex).
    static std::string EscapeDataString(std::string_view text);

    bool IsLoopback() const;

    bool operator==(const Url&) const = default;
};

}  // namespace velmaro::updates
