/*
 * Starts the browser host as a child process, feeds it length-prefixed JSON on standard input, and
 * checks the exit code, the replies on standard output and the log on standard error. The tests
 * build input with frame(), pass it through runHost() and compare the output with replyTo(), byte
 * for byte. Good frames must end in exit code 0, refused ones in 1. The last test takes the
 * program path and its argument from a manifest written by the installer.
 */
#include "projects/NativeMessagingInstaller.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <cstdint>

namespace kestrune::test {
namespace {

const QString kHost = QStringLiteral(KESTRUNE_BROWSER_HOST);

// The prefix is the four bytes of the length in the machine's own byte order. It is passed apart
// from the body so that a test can announce a length the body doesn't have.
QByteArray frame(const QByteArray& body, std::uint32_t length) {
    return QByteArray(reinterpret_cast<const char*>(&length), sizeof length) + body;
}
QByteArray frame(const QByteArray& body) { return frame(body, std::uint32_t(body.size())); }

// The defaults describe a host that never started: not finished, and an exit code that matches
// neither the 0 nor the 1 the tests expect.
struct HostRun {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray log;
};

// Writes the input in the given pieces, each flushed on its own, then closes the host's input.
HostRun runHost(const QList<QByteArray>& pieces, const QStringList& arguments = {}, const QString& program = kHost) {
    QProcess host;
    host.start(program, arguments);
    HostRun run;
    if (!host.waitForStarted(10000)) return run;
    for (const QByteArray& piece : pieces) {
        host.write(piece);
        host.waitForBytesWritten(10000);
    }
    // End of input is what lets the host finish; a host still waiting for another frame would use
    // up the whole timeout below.
    host.closeWriteChannel();
    run.finished = host.waitForFinished(20000);
    // After a timeout the exit code says nothing about the host, so the loops over cases assert
    // finished first.
    if (!run.finished) host.kill();
    run.exitCode = host.exitCode();
    run.output = host.readAllStandardOutput();
    run.log = host.readAllStandardError();
    return run;
}

// Splices the body in unparsed, so a host that parsed and rewrote the JSON would not match. The
// wrapper adds 9 bytes.
QByteArray replyTo(const QByteArray& body) { return frame("{\"echo\":" + body + "}"); }

TEST(NativeMessagingHost, EchoesEachMessageByteForByte) {
    // Key order "b" before "a", uneven spaces and a two-byte character: writing this back from a
    // QJsonObject would sort the keys and lose the spacing.
    const QByteArray spaced = QByteArray("{ \"b\": [1,{\"y\":null}], \"a\":\"") + "\xc3\xa9" + "\" }";
    const struct {
        const char* name;
        QList<QByteArray> input;
        QByteArray output;
    } cases[] = {
        {"object", {frame("{\"a\":1}")}, replyTo("{\"a\":1}")},
        {"string", {frame("\"hello\"")}, replyTo("\"hello\"")},
        {"null", {frame("null")}, replyTo("null")},
        {"order and spacing kept", {frame(spaced)}, replyTo(spaced)},
        {"two frames in one write", {frame("[1]") + frame("true")}, replyTo("[1]") + replyTo("true")},
        // What a browser writes for a string holding half of a surrogate pair: valid JSON, kept
        // as it came, and the host goes on with the next frame.
        {"lone surrogate escapes", {frame("\"\\ud800\"") + frame("[\"a\\uDC00\",\"\\ud83d\\ude00\"]")},
         replyTo("\"\\ud800\"") + replyTo("[\"a\\uDC00\",\"\\ud83d\\ude00\"]")},
    };
    for (const auto& c : cases) {
        const HostRun run = runHost(c.input);
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, 0) << c.name;
        EXPECT_EQ(run.output, c.output) << c.name;
    }

    // The same two frames, one byte at a time.
    QList<QByteArray> bytes;
    // 15 writes, 4 + 3 and 4 + 4 bytes, so even a length prefix can reach the host in parts.
    const QByteArray both = frame("[1]") + frame("true");
    for (const char c : both) bytes.append(QByteArray(1, c));
    const HostRun slow = runHost(bytes);
    EXPECT_EQ(slow.exitCode, 0);
    EXPECT_EQ(slow.output, replyTo("[1]") + replyTo("true"));
}

TEST(NativeMessagingHost, LogsTheKindAndSizeOfAMessageNeverItsContent) {
    const HostRun run = runHost({frame("{\"a\":1}")});
    // The 7 bytes are the body alone, without its prefix.
    EXPECT_TRUE(run.log.contains(
        "Received message from browser.runtime.sendNativeMessage: object, 7 bytes (profile: none)"))
        << run.log.toStdString();
    EXPECT_FALSE(run.log.contains("\"a\""));
}

TEST(NativeMessagingHost, RefusesFramesItCannotAnswer) {
    // The limit is on the reply: 1048567 bytes of body plus the 9 of the wrapper make 1048576,
    // exactly 1 MiB. The 2 taken off are the quotes.
    const QByteArray largest = "\"" + QByteArray(int(1048567 - 2), 'x') + "\"";
    const QByteArray tooLarge = "\"" + QByteArray(int(1048568 - 2), 'x') + "\"";
    const HostRun fits = runHost({frame(largest)});
    EXPECT_EQ(fits.exitCode, 0);
    EXPECT_EQ(fits.output, replyTo(largest));

    // Each input must give exit code 1 and no output at all. The half frame keeps the 4 prefix
    // bytes and 2 of the 7 body bytes; the NUL case gives its size, 8, because a plain literal
    // would stop before the NUL.
    const struct {
        const char* name;
        QList<QByteArray> input;
    } cases[] = {
        {"one byte over the limit", {frame(tooLarge)}},
        {"a length of 0xFFFFFFFF", {frame("{}", 0xFFFFFFFFu)}},
        {"half a frame", {frame("{\"a\":1}").left(6)}},
        {"half a length prefix", {QByteArray("\x07\x00", 2)}},
        {"not JSON", {frame("{\"a\":")}},
        {"invalid UTF-8", {frame("\"\xff\xfe\"")}},
        {"an empty body", {frame("")}},
        // The reply would carry these bytes and stop being JSON.
        {"a NUL byte after the value", {frame(QByteArray("{\"a\":1}\0", 8))}},
        {"a UTF-8 byte-order mark", {frame("\xef\xbb\xbf{\"a\":1}")}},
        {"a second value", {frame("1 2")}},
        {"a raw line break in a string", {frame("\"a\nb\"")}},
        {"an encoded surrogate", {frame("\"\xed\xa0\x80\"")}},
        {"a bad escape", {frame("\"\\x41\"")}},
    };
    for (const auto& c : cases) {
        const HostRun run = runHost(c.input);
        ASSERT_TRUE(run.finished) << c.name;
        EXPECT_EQ(run.exitCode, 1) << c.name;
        EXPECT_TRUE(run.output.isEmpty()) << c.name;
    }

    // A good frame before a bad one is still answered.
    const HostRun mixed = runHost({frame("1") + frame("{")});
    EXPECT_EQ(mixed.exitCode, 1);
    EXPECT_EQ(mixed.output, replyTo("1"));
}

TEST(NativeMessagingHost, AnswersWhenStartedFromItsInstalledManifest) {
    TempHome home;
    const QString extension = home.path() + "/resources/ChromeExtension";
    writeFile(extension + "/manifest.json",
              "{\"manifest_version\":3,\"version\":\"1.0\","
              "\"key\":\"AQIDBAUGBwgJCgsMDQ4PEBESExQVFhcYGRobHB0eHyAhIiMkJSYnKCkqKywtLi8wMTIzNDU2Nzg5Ojs8PT4/"
              "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXg==\"}");
    // The one browser folder made in this home, matching the single manifest expected below.
    QDir().mkpath(home.configHome() + "/chromium");
    NativeMessagingInstaller::Locations locations{home.configHome(), home.path(), kHost, extension, {}};
    const QStringList written = NativeMessagingInstaller(locations).install();
    ASSERT_EQ(written.size(), 1);

    QFile file(written.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject manifest = QJsonDocument::fromJson(file.readAll()).object();
    const QString origin = manifest["allowed_origins"].toArray().first().toString();
    // Started as a browser does it: the program named by the manifest, with the calling
    // extension's origin as the argument.
    const HostRun run = runHost({frame("{\"ping\":true}")}, {origin}, manifest["path"].toString());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, replyTo("{\"ping\":true}"));
}

}  // namespace
}  // namespace kestrune::test
