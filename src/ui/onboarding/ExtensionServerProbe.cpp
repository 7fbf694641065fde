#include "ui/onboarding/ExtensionServerProbe.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace kestrune {

void checkExtensionServerConnection(std::uint16_t port, int timeoutMs, std::function<void(bool)> done) {
    // A manager of its own, gone with the answer: the probe outlives the wizard that started it.
    auto* network = new QNetworkAccessManager;
    // A proxy from the environment must not stand between us and our own loopback server.
    network->setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/health").arg(port)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = network->get(request);
    QObject::connect(reply, &QNetworkReply::finished, network, [network, reply, done = std::move(done)] {
        const bool reachable = reply->error() == QNetworkReply::NoError &&
                               reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        reply->deleteLater();
        network->deleteLater();
        if (done) done(reachable);
    });
}

}  // namespace kestrune
