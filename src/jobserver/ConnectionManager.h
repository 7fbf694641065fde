#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace kestrune {

class HttpConnection;

// The open connections and the cap on them. Only a connection with nothing in progress, or one kept
// waiting on its client, is closed to make room: one idle between requests (the one idle longest
// first), else one that has waited past a grace for the rest of a request head or for its client
// to take an answer (the one waiting longest first). When every connection is busy nothing is
// closed and the newcomer waits. Event-loop thread only.
class ConnectionManager {
public:
    using Clock = std::chrono::steady_clock;

    // What a connection is doing while it waits for the client.
    enum class Activity {
        idle,  // between requests, or answered and closing
        head,   // waiting for a request head: none of it yet on a new connection, or part of it
        write,  // an answer waits for the client to take it
        busy,   // a body is arriving, or requests are being answered
    };

    struct Entry {
        std::shared_ptr<HttpConnection> connection;
        Activity activity = Activity::head;
        Clock::time_point since;  // when the activity began
    };
    using Place = std::list<Entry>::iterator;

    ConnectionManager(std::size_t maxConnections, std::chrono::milliseconds stallGrace)
        : m_maxConnections(maxConnections), m_stallGrace(stallGrace) {}

    // Registers and starts the connection when there is room or room can be made; false when
    // every connection is busy (the connection is then neither registered nor started).
    bool admit(const std::shared_ptr<HttpConnection>& connection);
    void setActivity(Place place, Activity activity);
    void remove(Place place);
    // `check` is called once, at the next change that may free room (a connection closed, idle
    // again, or waiting on its client); it must queue its work rather than admit at once.
    void whenRoomMayFree(std::function<void()> check);
    // Drops every registration; the connections end with the event loop.
    void clear();
    std::size_t size() const { return m_idle.size() + m_busy.size(); }
    // The earliest time a connection waiting on its client may be closed to make room.
    std::optional<Clock::time_point> nextGraceEnd() const;

    // Reads are handled one at a time on the loop's thread, so the connections share one buffer
    // and a connection waiting for its client holds none.
    std::array<char, 64 * 1024>& readBuffer() { return m_readBuffer; }

private:
    bool makeRoom();
    static bool waitsOnClient(const Entry& entry) {
        return entry.activity == Activity::head || entry.activity == Activity::write;
    }
    std::list<Entry>& listOf(Activity activity) { return activity == Activity::idle ? m_idle : m_busy; }
    void roomMayHaveFreed();

    std::size_t m_maxConnections;
    std::chrono::milliseconds m_stallGrace;
    std::list<Entry> m_idle;  // longest idle first
    std::list<Entry> m_busy;
    std::function<void()> m_roomCheck;
    std::array<char, 64 * 1024> m_readBuffer{};
};

}  // namespace kestrune
