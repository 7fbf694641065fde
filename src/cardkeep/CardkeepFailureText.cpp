/*
 * Turns the copy's fixed English failure messages into text in the interface language. Whole
 * messages are compared first, then the two prefixed forms, whose remainder goes through
 * descriptionText, and last the size pattern. The comparisons are exact, so rewording a message
 * where it is recorded also needs a change here, or the user gets the English text.
 */
#include "cardkeep/CardkeepFailureText.h"

#include "cardkeep/CardkeepCopyRecords.h"
#include "core/Localization.h"
#include "core/SystemErrorText.h"

#include <QRegularExpression>

namespace kestrune {

namespace {

constexpr char kNoFreeName[] = "no free name";

// The description after "Copy failed: " or "Rename failed: ": a C library error text, or the
// copy's own words.
QString descriptionText(const QString& description) {
    if (description == QLatin1String(kNoFreeName)) return Localization::shared().text(QStringLiteral("cardkeep.failure.no_free_name"));
    if (const auto error = systemErrorOfDescription(description)) return systemErrorText(*error);
    return description;
}

}  // namespace

QString cardkeepFailureText(const QString& message) {
    const Localization& strings = Localization::shared();
    if (message == QLatin1String(CardkeepCopyResult::kCancelled)) return strings.text(QStringLiteral("cardkeep.failure.cancelled"));
    if (message == QLatin1String("Checksum mismatch")) return strings.text(QStringLiteral("cardkeep.failure.checksum"));
    if (message == QLatin1String("Byte comparison mismatch")) return strings.text(QStringLiteral("cardkeep.failure.bytes"));
    const struct {
        const char* prefix;
        const char* key;
    } described[] = {{"Copy failed: ", "cardkeep.failure.copy %@"}, {"Rename failed: ", "cardkeep.failure.rename %@"}};
    for (const auto& form : described) {
        const QLatin1String prefix(form.prefix);
        // "Copy failed: no free name" loses its 13 prefix characters, and descriptionText gets "no
        // free name", which has a text of its own.
        if (message.startsWith(prefix))
            return strings.format(QString::fromLatin1(form.key), {descriptionText(message.mid(prefix.size()))});
    }
    // Anchored at both ends, so a message with anything before or after the two sizes does not
    // match. A minus sign is accepted.
    static const QRegularExpression sizes(QStringLiteral("^Size mismatch: source (-?\\d+) vs dest (-?\\d+)$"));
    if (const QRegularExpressionMatch match = sizes.match(message); match.hasMatch())
        return strings.format(QStringLiteral("cardkeep.failure.size %@ %@"),
                              {strings.number(match.captured(1).toLongLong()), strings.number(match.captured(2).toLongLong())});
    return message;
}

}  // namespace kestrune
