#pragma once

#include "core/NLEType.h"
#include "jobserver/HttpReply.h"

#include <optional>
#include <string>

namespace kestrune {

class JobServer;

// The operation behind each route and the exact body it answers with. Handlers run on the event-loop
// thread; they reach the tables only through JobServer's locked operations.
class RouteHandlers {
public:
    using Body = std::optional<std::string>;

    explicit RouteHandlers(JobServer& server);

    static HttpReply health();
    static HttpReply notFound();
    static HttpReply forbidden();

    HttpReply nextJob(NLEType editor);
    HttpReply heartbeat(NLEType editor, const Body& body);
    HttpReply stockMetadata(const Body& body);
    HttpReply postJob(const Body& body);
    HttpReply result(NLEType editor, const Body& body);
    HttpReply deployTemplate(const Body& body);

private:
    JobServer& m_server;
};

}  // namespace kestrune
