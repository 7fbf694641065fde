/*
 * Chooses the handler for a request and, for the routes both editors have, which editor it acts
 * for. The guard comes first, then the method, then the target, and what matches nothing gets the
 * 404 reply. No state is kept between requests.
 */
#include "jobserver/Router.h"

#include "jobserver/RequestGuard.h"
#include "jobserver/RouteHandlers.h"

#include <string_view>

namespace kestrune {

namespace {

constexpr std::string_view kResultSuffix = "/result";

// "/jobs" + "/result" counts too: prefix and suffix may share the middle slash.
bool isResultTarget(std::string_view target, std::string_view prefix) {
    // "/jobs/7/result" and "/jobs/result" both match the prefix "/jobs/". What lies between is not
    // passed on; the handler reads the result from the body.
    return target.starts_with(prefix) && target.ends_with(kResultSuffix);
}

}  // namespace

Router::Router(RouteHandlers& handlers) : m_handlers(handlers) {}

HttpReply Router::route(const HttpRequest& request) const {
    // This stays ahead of the method checks, so a refused OPTIONS request gets 403 and not the 204
    // below.
    if (!RequestGuard::allows(request)) return RouteHandlers::forbidden();

    const std::string_view method = request.method;
    const std::string_view target = request.target;
    if (method == "GET") {
        if (target == "/health" || target == "/status") return RouteHandlers::health();
        if (target == "/jobs/next") return m_handlers.nextJob(NLEType::premiere);
        if (target == "/resolve/jobs/next") return m_handlers.nextJob(NLEType::resolve);
        return RouteHandlers::notFound();
    }
    if (method == "POST") {
        if (target == "/stock-metadata") return m_handlers.stockMetadata(request.body);
        if (target == "/active-project") return m_handlers.heartbeat(NLEType::premiere, request.body);
        if (target == "/jobs") return m_handlers.postJob(request.body);
        if (isResultTarget(target, "/jobs/")) return m_handlers.result(NLEType::premiere, request.body);
        if (target == "/deploy-template") return m_handlers.deployTemplate(request.body);
        if (target == "/resolve/active-project") return m_handlers.heartbeat(NLEType::resolve, request.body);
        if (isResultTarget(target, "/resolve/jobs/")) return m_handlers.result(NLEType::resolve, request.body);
        return RouteHandlers::notFound();
    }
    // Answered for whatever target was asked, known or not.
    if (method == "OPTIONS") return HttpReply{204, {}};
    return RouteHandlers::notFound();
}

}  // namespace kestrune
