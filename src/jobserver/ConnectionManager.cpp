/*
 * Keeps each open connection in one of two lists, idle or not, and closes one when a newcomer
 * finds the cap reached. Connections report their state through setActivity and leave through
 * remove, which stop() calls. Either can fire the one-shot room check.
 */
#include "jobserver/ConnectionManager.h"

#include "jobserver/HttpConnection.h"

namespace kestrune {

bool ConnectionManager::admit(const std::shared_ptr<HttpConnection>& connection) {
    if (size() >= m_maxConnections && !makeRoom()) return false;
    // Registered before start(), which stores the place and reports an activity through it at
    // once.
    m_busy.push_back(Entry{connection, Activity::head, Clock::now()});
    connection->start(std::prev(m_busy.end()));
    return true;
}

bool ConnectionManager::makeRoom() {
    // stop() removes the connection from its list.
    for (const Entry& entry : m_idle) {
        // Bytes waiting unread are a request on its way: that connection is not idle after all.
        if (entry.connection->hasUnreadBytes()) continue;
        // This copy keeps the connection alive while stop() erases the entry that held it.
        const std::shared_ptr<HttpConnection> closing = entry.connection;
        closing->stop();
        return true;
    }
    // With a grace of 1000 ms, a connection waiting since 5000 ms can be closed from 6000 ms on.
    const Clock::time_point graceOver = Clock::now() - m_stallGrace;
    const Entry* oldest = nullptr;
    for (const Entry& entry : m_busy) {
        if (waitsOnClient(entry) && entry.since <= graceOver && (!oldest || entry.since < oldest->since))
            oldest = &entry;
    }
    if (!oldest) return false;
    const std::shared_ptr<HttpConnection> closing = oldest->connection;
    closing->stop();
    return true;
}

void ConnectionManager::setActivity(Place place, Activity activity) {
    // A repeated report keeps the old start time, so it cannot extend the grace.
    if (place->activity == activity) return;
    std::list<Entry>& from = listOf(place->activity);
    std::list<Entry>& to = listOf(activity);
    // Splicing leaves the connection's stored iterator valid, and appending keeps the idle list
    // ordered by age.
    if (&from != &to) to.splice(to.end(), from, place);
    place->activity = activity;
    place->since = Clock::now();
    if (activity != Activity::busy) roomMayHaveFreed();
}

void ConnectionManager::remove(Place place) {
    listOf(place->activity).erase(place);
    roomMayHaveFreed();
}

void ConnectionManager::whenRoomMayFree(std::function<void()> check) { m_roomCheck = std::move(check); }

void ConnectionManager::roomMayHaveFreed() {
    if (!m_roomCheck) return;
    // Called from inside a connection's own handling: the check only queues its work.
    std::function<void()> check = std::move(m_roomCheck);
    // Emptied before the call, so that the check can register itself again.
    m_roomCheck = nullptr;
    check();
}

void ConnectionManager::clear() {
    m_roomCheck = nullptr;
    m_idle.clear();
    m_busy.clear();
}

std::optional<ConnectionManager::Clock::time_point> ConnectionManager::nextGraceEnd() const {
    std::optional<Clock::time_point> earliest;
    for (const Entry& entry : m_busy) {
        if (waitsOnClient(entry) && (!earliest || entry.since < *earliest)) earliest = entry.since;
    }
    if (earliest) *earliest += m_stallGrace;
    return earliest;
}

}  // namespace kestrune
