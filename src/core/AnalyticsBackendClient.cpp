/*
 * Turns a batch of events into a JSON array, posts it, and reduces the HTTP outcome to one of
 * three results. The constructor works out the endpoint once; an unusable base URL leaves it
 * empty, which isConfigured() reports. sendEvents() tests that before it dereferences the
 * endpoint, so with a bad address or an empty key nothing is posted.
 */
#include "core/AnalyticsBackendClient.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kestrune {

namespace {
bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
}  // namespace

AnalyticsBackendClient::AnalyticsBackendClient(QNetworkAccessManager* network, QString baseUrl, QString anonKey)
    : m_network(network), m_endpoint(endpointFor(baseUrl)), m_anonKey(std::move(anonKey)) {}

std::optional<QUrl> AnalyticsBackendClient::endpointFor(const QString& baseUrl) {
    if (baseUrl.isEmpty() || baseUrl.contains(QLatin1String("YOUR_PROJECT"))) return std::nullopt;
    // StrictMode refuses a malformed address instead of repairing it. kRestPath brings its own
    // leading slash, so the base should come without a trailing one.
    const QUrl url(baseUrl + QLatin1String(kRestPath) + QLatin1String(kTableName), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host())))
        return url;
    return std::nullopt;
}

bool AnalyticsBackendClient::isConfigured() const {
    return m_endpoint.has_value() && !m_anonKey.isEmpty();
}

QByteArray AnalyticsBackendClient::rowsBody(const std::vector<AnalyticsEvent>& batch, const QString& anonymousId) {
    Json rows = Json::array();
    for (const auto& event : batch) {
        // Starting from object() makes an event without data send {} instead of null.
        Json data = Json::object();
        for (auto it = event.eventData.cbegin(); it != event.eventData.cend(); ++it)
            data[toStd(it.key())] = toJson(it.value());
        rows.push_back({{"anonymous_id", toStd(anonymousId)},
                        {"event_type", toStd(event.eventType)},
                        {"event_data", std::move(data)},
                        {"app_version", toStd(event.appVersion)},
                        {"os_version", toStd(event.osVersion)},
                        {"locale", toStd(event.locale)},
                        {"created_at", toStd(analyticsTimestamp(event.timestamp))}});
    }
    return QByteArray::fromStdString(rows.dump());
}

AnalyticsSendResult AnalyticsBackendClient::resultForStatus(int httpStatus) {
    if (httpStatus >= 200 && httpStatus <= 299) return AnalyticsSendResult::delivered;
    if (httpStatus >= 400 && httpStatus <= 499 && httpStatus != 408 && httpStatus != 429)
        return AnalyticsSendResult::rejected;
    // Redirects are not followed, so a 302 arrives here as a final status and is retried, as a 503
    // is.
    return AnalyticsSendResult::retryLater;
}

void AnalyticsBackendClient::sendEvents(const std::vector<AnalyticsEvent>& batch, const QString& anonymousId,
                                        std::function<void(AnalyticsSendResult)> completion) {
    if (!isConfigured()) {
        // This runs the completion before sendEvents() returns, so a caller must have its own
        // state ready before the call.
        completion(AnalyticsSendResult::rejected);
        return;
    }
    QNetworkRequest request(*m_endpoint);
    request.setTransferTimeout(kRequestTimeoutMs);
    // The key travels in headers: a redirect must not carry it, or the events, to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    request.setRawHeader("apikey", m_anonKey.toUtf8());
    request.setRawHeader("Authorization", "Bearer " + m_anonKey.toUtf8());
    request.setRawHeader("Prefer", "return=minimal");

    QNetworkReply* reply = m_network->post(request, rowsBody(batch, anonymousId));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, completion = std::move(completion)] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The reply is still emitting its signal here, so it can only be deleted later, from the
        // event loop.
        reply->deleteLater();
        // A request that got no HTTP response, such as a refused connection, has no status
        // attribute.
        completion(status.isValid() ? resultForStatus(status.toInt()) : AnalyticsSendResult::retryLater);
    });
}

}  // namespace kestrune
