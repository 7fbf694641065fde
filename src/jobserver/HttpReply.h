#pragma once

#include "jobserver/HttpRequest.h"

#include <string>
#include <string_view>

namespace kestrune {

// A response and its wire form. Every reply carries the same fields in the same order:
// Content-Type, the three access-control fields for a browser extension's origin, Content-Length.
struct HttpReply {
    int status = 200;
    std::string body;

    // Writes the reply for the request it answers (its Origin and whether it was a HEAD).
    void appendTo(std::string& out, const HttpRequest& request) const;

    // The answer to a request that cannot be parsed; the connection closes after it.
    static std::string_view malformedRequest();
};

const char* reasonPhrase(int status);

// The escape applied to every string echoed in a built body. Backslashes are doubled first so
// that the backslashes inserted by the later steps stay single.
std::string jsonEscape(std::string_view text);

}  // namespace kestrune
