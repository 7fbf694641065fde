#pragma once

#include <cstddef>
#include <list>
#include <memory>

namespace kestrune {

class HttpConnection;

// The open connections, least recently active first. Event-loop thread only.
class ConnectionManager {
public:
    using Place = std::list<std::shared_ptr<HttpConnection>>::iterator;

    explicit ConnectionManager(std::size_t maxConnections) : m_maxConnections(maxConnections) {}

    // Registers and starts a connection; at the cap, the least recently active one is closed first.
    void start(const std::shared_ptr<HttpConnection>& connection);
    void touch(Place place);
    void remove(Place place);
    // Drops every registration; the connections end with the event loop.
    void clear() { m_connections.clear(); }
    std::size_t size() const { return m_connections.size(); }

private:
    std::size_t m_maxConnections;
    std::list<std::shared_ptr<HttpConnection>> m_connections;
};

}  // namespace kestrune
