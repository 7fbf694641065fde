#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune {

// What the user wrote in the feedback form, as typed (nothing trimmed).
struct FeedbackForm {
    QString type;  // "featureRequest" or "bugReport"
    QString name;
    QString email;
    QString message;
};

struct FeedbackSenderOptions {
    static constexpr int kTimeoutMs = 15 * 1000;
    // The maker's proxy; empty: services.json's "proxyURL" at each send.
    std::function<std::optional<QString>()> proxyURL;
    int timeoutMs = kTimeoutMs;
};

// Sends one feedback message to the maker's proxy: one POST, no retry, no redirect followed (a
// redirect would carry the name, address and device id to another host). Only a 200 is success.
class FeedbackSender {
public:
    enum class Outcome { success, sendFailed, rateLimited, network };
    static constexpr char kPath[] = "/api/feedback";

    // The six-member compact JSON body.
    static QByteArray body(const FeedbackForm& form);

    // `done` runs once on the main thread, unless `receiver` is gone by then; the request itself
    // is never cut short for that. No usable proxy address: sendFailed, with nothing sent.
    static void send(const FeedbackForm& form, const QString& deviceId, const FeedbackSenderOptions& options,
                     QObject* receiver, std::function<void(Outcome)> done);
};

}  // namespace kestrune
