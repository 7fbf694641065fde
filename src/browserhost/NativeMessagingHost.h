#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace kestrune {

// The browsers' native-messaging peer: reads length-prefixed JSON messages (a 4-byte length in the
// machine's byte order, then that many bytes) and answers each with {"echo": <the message>}, its
// bytes unchanged, framed the same way.
class NativeMessagingHost {
public:
    // The browsers refuse a host's message over 1 MiB; a longer body could never be echoed.
    static constexpr std::uint32_t kMaxMessageBytes = 1048567;

    enum ExitStatus { endOfInput = 0, refused = 1 };

    NativeMessagingHost(int input, int output, std::function<void(const QString&)> log);

    // Serves messages until the input ends; a malformed or oversized frame ends the host at once.
    ExitStatus run();

    // "object, 7 bytes": how a message is named in the log, without any of its content.
    static QString describe(const QByteArray& body);

private:
    enum class ReadOutcome { complete, endAtBoundary, truncated };
    ReadOutcome readExactly(char* buffer, std::size_t size, bool atBoundary);
    bool writeAll(const char* data, std::size_t size);

    int m_input;
    int m_output;
    std::function<void(const QString&)> m_log;
};

}  // namespace kestrune
