#include "jobserver/ConnectionManager.h"

#include "jobserver/HttpConnection.h"

namespace kestrune {

void ConnectionManager::start(const std::shared_ptr<HttpConnection>& connection) {
    while (!m_connections.empty() && m_connections.size() >= m_maxConnections) {
        // stop() removes it from the list.
        const std::shared_ptr<HttpConnection> oldest = m_connections.front();
        oldest->stop();
    }
    m_connections.push_back(connection);
    connection->start(std::prev(m_connections.end()));
}

void ConnectionManager::touch(Place place) { m_connections.splice(m_connections.end(), m_connections, place); }

void ConnectionManager::remove(Place place) { m_connections.erase(place); }

}  // namespace kestrune
