#pragma once

#include "jobserver/HttpRequest.h"

namespace kestrune {

// Keeps web pages away from the loopback server: a page the user has open in a browser can send
// requests to 127.0.0.1, and a rebound DNS name can make it look same-origin. Extensions, the
// editor panels (file:// pages, Origin "null"), scripts and command-line clients pass.
class RequestGuard {
public:
    static bool allows(const HttpRequest& request);
};

}  // namespace kestrune
