#pragma once

#include <QList>
#include <QString>

namespace kestrune {

// The kind of feedback; the raw value is sent as "type".
enum class FeedbackType { featureRequest, bugReport };

inline const QList<FeedbackType>& allFeedbackTypes() {
    static const QList<FeedbackType> types{FeedbackType::featureRequest, FeedbackType::bugReport};
    return types;
}

inline QString rawValue(FeedbackType type) {
    return type == FeedbackType::featureRequest ? QStringLiteral("featureRequest") : QStringLiteral("bugReport");
}

// Where the feedback form stands; an error carries its text, already in the user's language.
struct FeedbackSendState {
    enum class Kind { idle, sending, success, error };
    Kind kind = Kind::idle;
    QString message;

    static FeedbackSendState error(const QString& text) { return {Kind::error, text}; }
    // Equal: the same case, and for errors the same text.
    bool operator==(const FeedbackSendState& other) const {
        return kind == other.kind && (kind != Kind::error || message == other.message);
    }
};

}  // namespace kestrune
