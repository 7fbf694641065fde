/*
 * Runs a whole AppState inside a temporary home and lets a test drive it from outside, through
 * files and loopback HTTP. A test stores a config first, then calls startState, which builds the
 * services around the state and learns the job server's port; the HTTP helpers depend on that
 * port. Downloads enter by a rename into the watched folder, and their effect is read back from
 * the queue or from config.json.
 */
#include "AppStateFixture.h"

#include "core/ServiceSettings.h"
#include "platform/ExtendedAttributes.h"
#include "support/WaitFor.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace kestrune::test {

void AppStateFixture::SetUp() {
    // Made ahead of the other services so that a test can store a config before startState.
    m_configManager = std::make_unique<ConfigManager>(m_home.dataHome());
    m_state = std::make_unique<AppState>();
}

void AppStateFixture::TearDown() {
    // The services were built around a reference to the state, so they go first.
    m_services.reset();
    m_state.reset();
}

void AppStateFixture::storeConfig(const Config& config) { m_configManager->save(config); }

// Reads the disk, not the manager's memory; a file that can't be opened and one that doesn't
// decode both give nullopt.
std::optional<Config> AppStateFixture::storedConfig() const {
    QFile file(m_configManager->configURL());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    auto decoded = decodeConfig(file.readAll());
    if (!decoded) return std::nullopt;
    return decoded.value();
}

void AppStateFixture::startState(AppState::Services overrides) {
    AppState::Services services2 = m_services.make(*m_state, std::move(overrides));
    // Read before the services are moved away below. With a port other than 0 there is no wait for
    // the server and m_port keeps its value.
    const bool expectServer = services2.jobServerPort == 0;
    m_state->initialise(std::move(services2));
    // The watches are set off the main thread (the custom folder's after a queued call): a
    // download dropped before its folder's watch would lie there as no news.
    QCoreApplication::sendPostedEvents(m_state.get(), QEvent::MetaCall);
    // A folder reported as unwatched ends the wait too, as no watch may ever come for it.
    if (m_watcher && !m_state->isPaused() && !m_state->isWaitingForOwnership())
        waitFor([&] { return m_watcher->isWatching() || !m_watcher->unwatchedFolders().isEmpty(); });

    if (expectServer) {
        ASSERT_TRUE(waitFor([&] { return m_jobServer->isRunning(); }));
        // The port of a running server: a second start does nothing and gives the bound port.
        const auto bound = m_jobServer->start(0);
        ASSERT_TRUE(bound.ok());
        m_port = bound.value();
    }
}

int AppStateFixture::post(const QString& route, const QByteArray& body) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(route)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = network.post(request, body);
    waitFor([&] { return reply->isFinished(); }, 5000);
    // Without a response the attribute is an invalid QVariant, which toInt turns into 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

QByteArray AppStateFixture::get(const QString& route) {
    QNetworkAccessManager network;
    QNetworkReply* reply =
        network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(route))));
    waitFor([&] { return reply->isFinished(); }, 5000);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

int AppStateFixture::premiereHeartbeat(const QString& projectPath) {
    const Json body = {{"projectPath", projectPath.toStdString()}};
    return post(QStringLiteral("/active-project"), QByteArray::fromStdString(body.dump()));
}

int AppStateFixture::resolveHeartbeat(const QString& projectPath, const std::optional<QString>& mediaRoot) {
    Json body = {{"projectPath", projectPath.toStdString()}};
    if (mediaRoot) body["mediaRoot"] = mediaRoot->toStdString();
    return post(QStringLiteral("/resolve/active-project"), QByteArray::fromStdString(body.dump()));
}

QByteArray AppStateFixture::wavBytes(int milliseconds) {
    const quint32 sampleRate = 44100;
    // Two bytes a sample: 500 ms gives 44100 bytes, or 22050 samples. The product is 32-bit and
    // wraps above 48695 ms.
    const quint32 dataSize = sampleRate * 2 * static_cast<quint32>(milliseconds) / 1000;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataSize);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << sampleRate << quint32(sampleRate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataSize;
    // A ramp from -15000 to 14700, repeated every 100 samples. The unsigned subtraction wraps, and
    // the cast to qint16 brings back the negative value. Equal lengths give equal bytes.
    for (quint32 i = 0; i < dataSize / 2; ++i) out << qint16((i % 100) * 300 - 15000);
    return bytes;
}

QString AppStateFixture::dropDownload(const QString& name, const QByteArray& bytes, const QString& origin) {
    // Staged outside Downloads so that the file is complete and has its origin by the time it
    // appears there.
    const QString staged = writeFile(m_home.path() + "/staging/" + name, bytes);
    EXPECT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, origin.toUtf8()), 0);
    const QString target = m_home.downloads() + "/" + name;
    EXPECT_TRUE(QFile::rename(staged, target));
    return target;
}

// The pointer leads into the queue's list: look the item up again after the queue may have
// changed.
const DownloadItem* AppStateFixture::item(const QString& path) const {
    const QList<DownloadItem>& items = m_state->queuedItems();
    const auto found = std::find_if(items.begin(), items.end(), [&](const DownloadItem& i) { return i.path == path; });
    return found == items.end() ? nullptr : &*found;
}

}  // namespace kestrune::test
