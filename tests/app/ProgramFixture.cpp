/*
 * Runs the built program as a child process of a test and talks to its job server over 127.0.0.1.
 * A port from freePort() goes into programEnvironment(), the caller sets that environment on its
 * QProcess, and timedStart() then starts the process and polls /health until the server answers.
 * After that connectToProgram() gives a socket on which exchange() can send requests one after
 * another, and endsWithin() waits for the process to end or kills it. The remaining helpers write
 * settings for a run or read what it left: history records, sanitizer lines, resident memory.
 */
#include "ProgramFixture.h"

#include "core/ConfigManager.h"
#include "core/JsonValues.h"
#include "core/ServiceSettings.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <random>

namespace kestrune::test {

int historyRecordsNamed(const QString& appSupport, const QString& name) {
    // Parsing with exceptions off turns text that is not whole JSON into a discarded value, which
    // is no array and counts as no records.
    const Json records = Json::parse(readFile(appSupport + "/processing_history.json").toStdString(), nullptr, false);
    int count = 0;
    if (records.is_array())
        for (const Json& record : records) count += record.value("filename", "") == name.toStdString();
    return count;
}

QString programPath() { return qEnvironmentVariable("KESTRUNE_BUILD_DIR") + "/src/app/kestrune"; }

quint16 freePort() {
    // Below the kernel's ephemeral range: a port handed out there can be taken by any client socket
    // or port-0 listener of a test running beside this one before the program listens on it.
    int low = 0;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) low = QString::fromLatin1(range.readAll()).section(u'\t', 0, 0).trimmed().toInt();
    // With a lower bound of 32768 the pick lies in 20768 to 32767; with 11001 it lies in 10000 to
    // 11000. A bound of 11000 or less, or 0 when the file cannot be read, goes to the fallback
    // below, where the kernel chooses the port.
    if (low > 11000) {
        static std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> pick(std::max(10000, low - 12000), low - 1);
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto port = static_cast<quint16>(pick(random));
            QTcpServer probe;
            if (probe.listen(QHostAddress::LocalHost, port)) return port;
        }
    }
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

int healthStatus(quint16 port, int timeoutMs) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)));
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network.get(request);
    // The extra second lets the request's own timeout end it first. A reply without a status, as
    // after a refusal or a timeout, gives an invalid attribute that toInt() turns into 0.
    waitFor([&] { return reply->isFinished(); }, timeoutMs + 1000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

bool answersHealth(quint16 port, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // At least 1 ms is asked for, since Qt takes a transfer timeout of 0 as no timeout at all.
        if (healthStatus(port, int(std::max<qint64>(1, deadline.remainingTime()))) == 200) return true;
        if (deadline.hasExpired()) return false;
        waitFor([] { return false; }, 50);  // refused: nothing listens yet
    }
}

std::optional<qint64> timedStart(QProcess& program, quint16 port, const QString& path, const QStringList& arguments) {
    QElapsedTimer clock;
    clock.start();
    program.start(path.isEmpty() ? programPath() : path, arguments);
    if (!answersHealth(port, kProgramStartMs)) return std::nullopt;
    return clock.elapsed();
}

QProcessEnvironment programEnvironment(quint16 port, const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("KESTRUNE_JOB_SERVER_PORT"), QString::number(port));
    if (!home.isEmpty()) {
        for (const char* folder : {"Downloads", ".local/share", ".config", ".cache"}) QDir().mkpath(home + "/" + folder);
        // $HOME is written literally: whoever reads the file resolves it against the HOME inserted
        // below.
        writeFile(home + "/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + "/.local/share");
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + "/.config");
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + "/.cache");
    }
    return environment;
}

bool endsWithin(QProcess& process, int timeoutMs) {
    // waitForFinished() also returns false for a process that has already ended, so the state is
    // asked first.
    if (process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs)) return true;
    process.kill();
    process.waitForFinished(5000);
    return false;
}

QStringList endReports(const QByteArray& standardError) {
    QStringList found;
    for (const QString& line : QString::fromUtf8(standardError).split('\n'))
        for (const char* mark : {"runtime error:", "AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "quitting took too long"})
            if (line.contains(QLatin1String(mark))) found << line;
    return found;
}

void sendAnalyticsTo(const LoopbackHttpServer& backend, const QString& dataHome) {
    writeFile(dataHome + "/" + ConfigManager::kFolderName + "/" + ServiceSettings::kFileName,
              QStringLiteral(R"({"analyticsURL":"%1","analyticsKey":"test-key"})").arg(backend.baseUrl()).toUtf8());
    Config config = Config::defaultValue();
    config.analyticsEnabled = true;
    ConfigManager(dataHome).save(config);
}

std::optional<long> residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmRSS:")) continue;
        // A line such as "VmRSS:   20480 kB" gives "20480 kB" after mid(6) and trimming, and 20480
        // from its first field.
        return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return std::nullopt;
}

int connectToProgram(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

bool tellActiveProject(quint16 port, const QString& project) {
    const int panel = connectToProgram(port);
    if (panel < 0) return false;
    const auto beat = exchange(panel, "POST", "/active-project", R"({"projectPath":")" + project.toStdString() + "\"}");
    ::close(panel);
    return beat && beat->status == 200;
}

std::optional<HttpAnswer> exchange(int fd, const std::string& method, const std::string& target,
                                   const std::string& body, int timeoutMs) {
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!body.empty()) request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    // MSG_NOSIGNAL turns a write to a program that has gone into an error; without it SIGPIPE
    // would end the test process.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) return std::nullopt;

    const QDeadlineTimer deadline(timeoutMs);
    std::string received;
    std::optional<std::size_t> headerEnd;
    std::size_t length = 0;
    for (;;) {
        if (!headerEnd) {
            if (const std::size_t end = received.find("\r\n\r\n"); end != std::string::npos) {
                // For "HTTP/1.1 200 OK", "Content-Length: 2", a blank line and "{}" the headers
                // end at offset 34, the body starts at 38, and the answer is whole at 40 bytes.
                // Stopping there, without waiting for a close, is what lets the connection serve
                // the next request.
                headerEnd = end + 4;
                const QByteArray headers = QByteArray::fromStdString(received.substr(0, end)).toLower();
                // Header names have no fixed case, hence the lowered copy. Without this header the
                // length stays 0 and the answer counts as whole at the end of its headers.
                const qsizetype at = headers.indexOf("content-length:");
                if (at >= 0) length = headers.mid(at + 15).split('\r').value(0).trimmed().toULongLong();
            }
        }
        if (headerEnd && received.size() >= *headerEnd + length) break;
        pollfd ready{fd, POLLIN, 0};
        if (deadline.hasExpired() || ::poll(&ready, 1, int(std::max<qint64>(1, deadline.remainingTime()))) != 1)
            return std::nullopt;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A connection closed before the announced length has arrived gives no answer, not a cut
        // body.
        if (n <= 0) return std::nullopt;
        received.append(buffer, std::size_t(n));
    }
    // The size check keeps substr(9, 3), the status digits after "HTTP/1.1 ", within the text.
    if (!received.starts_with("HTTP/1.1 ") || received.size() < 12) return std::nullopt;
    return HttpAnswer{std::stoi(received.substr(9, 3)), received.substr(*headerEnd, length)};
}

}  // namespace kestrune::test
