/*
 * Answers framed messages in a loop: read the length, check it against the limit, read the body,
 * check that it is JSON, log its kind and size, then write it back inside an echo object. The body
 * is pasted into the reply unparsed, so the JSON check has to come before the reply is built. Any
 * failure leaves the loop for good, since after a broken frame the start of the next one cannot be
 * found.
 */
#include "browserhost/NativeMessagingHost.h"

#include "browserhost/JsonText.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kestrune {

namespace {
// The wrapping adds 8 + 1 = 9 bytes, so a body at the limit of 1048567 gives a reply of exactly
// 1048576 bytes, or 1 MiB. Longer wrapping needs a lower kMaxMessageBytes.
constexpr char kOpening[] = "{\"echo\":";
constexpr char kClosing[] = "}";
}  // namespace

NativeMessagingHost::NativeMessagingHost(int input, int output, std::function<void(const QString&)> log)
    : m_input(input), m_output(output), m_log(std::move(log)) {}

// Judges by the first byte that is not white space, so the kind is right only for a body that
// JsonText has accepted. Digits and the minus sign keep the initial "number". "[1, 2]" gives
// "array, 6 bytes".
QString NativeMessagingHost::describe(const QByteArray& body) {
    QString kind = QStringLiteral("number");
    for (const char c : body) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        switch (c) {
        case '{': kind = QStringLiteral("object"); break;
        case '[': kind = QStringLiteral("array"); break;
        case '"': kind = QStringLiteral("string"); break;
        case 't':
        case 'f': kind = QStringLiteral("boolean"); break;
        case 'n': kind = QStringLiteral("null"); break;
        default: break;
        }
        // Leaves the loop after the first significant byte; the breaks above leave only the
        // switch.
        break;
    }
    return QStringLiteral("%1, %2 bytes").arg(kind).arg(body.size());
}

// One read may deliver less than was asked for, so it repeats until the buffer is full. An end of
// input is orderly only at a frame boundary with no byte read yet; after two of the four prefix
// bytes it is a truncation.
NativeMessagingHost::ReadOutcome NativeMessagingHost::readExactly(char* buffer, std::size_t size, bool atBoundary) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(m_input, buffer + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return atBoundary && done == 0 ? ReadOutcome::endAtBoundary : ReadOutcome::truncated;
        done += std::size_t(got);
    }
    return ReadOutcome::complete;
}

// A write may take only part of the data, so the next one goes on from the offset reached.
bool NativeMessagingHost::writeAll(const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(m_output, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += std::size_t(written);
    }
    return true;
}

NativeMessagingHost::ExitStatus NativeMessagingHost::run() {
    for (;;) {
        std::uint32_t length = 0;
        const ReadOutcome header = readExactly(reinterpret_cast<char*>(&length), sizeof length, true);
        if (header == ReadOutcome::endAtBoundary) return endOfInput;
        if (header == ReadOutcome::truncated) {
            m_log(QStringLiteral("Kestrune browser host: the input ended inside a length prefix"));
            return refused;
        }
        // The prefix is outside input: nothing is allocated or read beyond the limit.
        if (length > kMaxMessageBytes) {
            m_log(QStringLiteral("Kestrune browser host: a message of %1 bytes is over the limit of %2")
                      .arg(length)
                      .arg(kMaxMessageBytes));
            return refused;
        }
        // The bytes need no clearing: they are either all overwritten by the read or dropped
        // unread. A length of 0 reads nothing and is then refused, as empty text is not JSON.
        QByteArray body(qsizetype(length), Qt::Uninitialized);
        if (readExactly(body.data(), length, false) != ReadOutcome::complete) {
            m_log(QStringLiteral("Kestrune browser host: the input ended inside a message of %1 bytes").arg(length));
            return refused;
        }
        // The whole body, as the reply carries it: trailing bytes or a byte-order mark would make
        // the reply something other than JSON.
        if (!JsonText::accepts(body.constData(), std::size_t(body.size()))) {
            m_log(QStringLiteral("Kestrune browser host: a message of %1 bytes is not JSON").arg(length));
            return refused;
        }
        m_log(QStringLiteral("Received message from browser.runtime.sendNativeMessage: %1 (profile: none)")
                  .arg(describe(body)));

        // The message goes back as it came: never parsed into a tree and written again.
        QByteArray reply;
        // The 16 spare bytes cover the prefix and the wrapping, 4 + 8 + 1 = 13, so the appends
        // need no further allocation.
        reply.reserve(body.size() + 16);
        // Counts what follows the prefix but not the prefix itself: a body of 7 bytes gives 16.
        const std::uint32_t replyLength = std::uint32_t(std::strlen(kOpening) + body.size() + std::strlen(kClosing));
        // The size is passed explicitly because the number's bytes may contain zeros, which would
        // end a C string early.
        reply.append(reinterpret_cast<const char*>(&replyLength), sizeof replyLength);
        reply.append(kOpening).append(body).append(kClosing);
        if (!writeAll(reply.constData(), std::size_t(reply.size()))) return refused;
    }
}

}  // namespace kestrune
