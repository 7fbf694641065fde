#pragma once

#include "core/AnalyticsEvent.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace kestrune {

enum class AnalyticsSendResult {
    delivered,   // the backend answered 2xx
    retryLater,  // no answer, 408, 429, 5xx or another status: worth sending again later
    rejected,    // any other 4xx (a wrong key gives 401/403): sending it again cannot help
};

// Inserts a batch of events as rows of the backend's "analytics_events" table with one POST to its
// REST interface. The key travels in headers, so the base URL must be https, or http to a
// loopback address (a test backend); anything else counts as not configured.
class AnalyticsBackendClient {
public:
    static constexpr char kTableName[] = "analytics_events";
    static constexpr char kRestPath[] = "/rest/v1/";
    static constexpr int kRequestTimeoutMs = 60000;

    // `network` is used on the thread that calls sendEvents and must outlive the client.
    AnalyticsBackendClient(QNetworkAccessManager* network, QString baseUrl, QString anonKey);

    // "<base>/rest/v1/analytics_events", or nothing when the base URL cannot be used.
    static std::optional<QUrl> endpointFor(const QString& baseUrl);
    bool isConfigured() const;

    // The JSON array of rows, one per event in batch order; the event ids are not sent.
    static QByteArray rowsBody(const std::vector<AnalyticsEvent>& batch, const QString& anonymousId);
    static AnalyticsSendResult resultForStatus(int httpStatus);

    // Returns at once; `completion` runs once, on the calling thread, when the request has ended.
    // Not configured: `rejected` at once, nothing sent.
    void sendEvents(const std::vector<AnalyticsEvent>& batch, const QString& anonymousId,
                    std::function<void(AnalyticsSendResult)> completion);

private:
    QNetworkAccessManager* m_network;
    std::optional<QUrl> m_endpoint;
    QString m_anonKey;
};

}  // namespace kestrune
