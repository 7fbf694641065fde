#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrune {

// One complete request as the router sees it: the target exactly as written in the request line
// (path and query, not decoded), the header fields in arrival order and the body (none when empty).
struct HttpRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;

    // The first field with this name, compared without case.
    const std::string* header(std::string_view name) const;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);

}  // namespace kestrune
