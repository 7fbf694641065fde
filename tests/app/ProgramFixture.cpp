#include "ProgramFixture.h"

#include "core/ConfigManager.h"
#include "core/ServiceSettings.h"

#include "support/LoopbackHttpServer.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

namespace kestrune::test {

QString programPath() { return qEnvironmentVariable("KESTRUNE_BUILD_DIR") + "/src/app/kestrune"; }

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

int healthStatus(quint16 port, int timeoutMs) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)));
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network.get(request);
    waitFor([&] { return reply->isFinished(); }, timeoutMs + 1000);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

QProcessEnvironment programEnvironment(quint16 port, const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("KESTRUNE_JOB_SERVER_PORT"), QString::number(port));
    if (!home.isEmpty()) {
        for (const char* folder : {"Downloads", ".local/share", ".config", ".cache"}) QDir().mkpath(home + "/" + folder);
        writeFile(home + "/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + "/.local/share");
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + "/.config");
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + "/.cache");
    }
    return environment;
}

bool endsWithin(QProcess& process, int timeoutMs) {
    if (process.state() == QProcess::NotRunning || process.waitForFinished(timeoutMs)) return true;
    process.kill();
    process.waitForFinished(5000);
    return false;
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
        return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return std::nullopt;
}

}  // namespace kestrune::test
