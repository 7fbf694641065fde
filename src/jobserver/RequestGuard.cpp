/*
 * Decides from the headers alone whether a request may be served. One pass refuses at once on a
 * web Origin or a Host that is not a loopback name, and otherwise remembers the first Origin and
 * whether the request was marked as coming from another site. That mark is judged after the loop,
 * because the fields may arrive in any order. A request with none of these headers passes.
 */
#include "jobserver/RequestGuard.h"

#include <array>
#include <string_view>

namespace kestrune {

namespace {

constexpr std::array<std::string_view, 4> kAllowedOriginPrefixes = {
    "chrome-extension://", "moz-extension://", "safari-web-extension://", "file://"};
constexpr std::string_view kNullOrigin = "null";

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool isWebOrigin(std::string_view origin) {
    origin = trimmed(origin);
    return startsWithIgnoringCase(origin, "http://") || startsWithIgnoringCase(origin, "https://");
}

bool isAllowedOrigin(std::string_view origin) {
    origin = trimmed(origin);
    if (equalsIgnoringCase(origin, kNullOrigin)) return true;
    for (std::string_view prefix : kAllowedOriginPrefixes) {
        if (startsWithIgnoringCase(origin, prefix)) return true;
    }
    return false;
}

// The name part of a Host value ("localhost:17890" -> "localhost"); any port is accepted.
bool isLoopbackHost(std::string_view host) {
    host = trimmed(host);
    // Without a colon find() gives npos, and substr() then takes the whole value.
    const std::size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    return equalsIgnoringCase(name, "127.0.0.1") || equalsIgnoringCase(name, "localhost");
}

}  // namespace

bool RequestGuard::allows(const HttpRequest& request) {
    const std::string* firstOrigin = nullptr;
    bool fromOtherSite = false;
    for (const auto& [name, value] : request.headers) {
        if (equalsIgnoringCase(name, "Origin")) {
            // Checked for each Origin field, so a web origin in a second one still refuses the
            // request.
            if (isWebOrigin(value)) return false;
            if (!firstOrigin) firstOrigin = &value;
        } else if (equalsIgnoringCase(name, "Host")) {
            if (!isLoopbackHost(value)) return false;
        } else if (equalsIgnoringCase(name, "Sec-Fetch-Site")) {
            const std::string_view site = trimmed(value);
            if (equalsIgnoringCase(site, "cross-site") || equalsIgnoringCase(site, "same-site")) fromOtherSite = true;
        }
    }
    if (fromOtherSite && !(firstOrigin && isAllowedOrigin(*firstOrigin))) return false;
    return true;
}

}  // namespace kestrune
