#pragma once

#include "jobserver/HttpReply.h"
#include "jobserver/HttpRequest.h"

namespace kestrune {

class RouteHandlers;

// Maps one complete request to its reply: refused web-page requests first, then method and the
// whole target (a query string or a trailing slash makes a target unknown).
class Router {
public:
    explicit Router(RouteHandlers& handlers);

    HttpReply route(const HttpRequest& request) const;

private:
    RouteHandlers& m_handlers;
};

}  // namespace kestrune
