/*
 * Turns a feedback form into a JSON POST and reduces whatever comes back to a single outcome.
 * send() resolves the endpoint first, posts the bytes made by body(), and maps the reply in its
 * finished handler. Early failure and network answer alike reach the caller through the same
 * guarded closure, from the event loop.
 */
#include "app/FeedbackSender.h"

#include "classify/SharedNetworkAccess.h"
#include "core/AnalyticsEvent.h"
#include "core/ServiceSettings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace kestrune {

QByteArray FeedbackSender::body(const FeedbackForm& form) {
    const QJsonObject object{
        {"type", form.type},
        {"name", form.name},
        {"email", form.email},
        {"message", form.message},
        {"appVersion", AnalyticsEvent::defaultAppVersion()},
        {"osVersion", AnalyticsEvent::defaultOsVersion()},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void FeedbackSender::send(const FeedbackForm& form, const QString& deviceId, const FeedbackSenderOptions& options,
                          QObject* receiver, std::function<void(Outcome)> done) {
    // The QPointer turns null when the receiver is destroyed, so a late reply is dropped instead
    // of reaching a dead object. A null receiver therefore means that `done` is not called.
    QPointer<QObject> guard(receiver);
    const auto answer = [guard, done](Outcome outcome) {
        if (guard && done) done(outcome);
    };
    const std::optional<QUrl> url =
        serviceEndpoint(options.proxyURL ? options.proxyURL() : ServiceSettings::shared().proxyURL, QLatin1String(kPath));
    if (!url) {
        // Queued, so that `done` runs after send() has returned, just as it does on the network
        // path.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [answer] { answer(Outcome::sendFailed); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(*url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("X-Device-Id", deviceId.toUtf8());
    request.setTransferTimeout(options.timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = sharedNetworkAccess().post(request, body(form));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, answer] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status code no HTTP answer arrived, as after a refused connection. With one,
        // the code alone decides: an unfollowed 302 ends as sendFailed.
        if (!status.isValid()) {
            answer(reply->error() != QNetworkReply::NoError ? Outcome::network : Outcome::sendFailed);
            return;
        }
        switch (status.toInt()) {
        case 200: answer(Outcome::success); return;
        case 429: answer(Outcome::rateLimited); return;
        default: answer(Outcome::sendFailed); return;
        }
    });
}

}  // namespace kestrune
