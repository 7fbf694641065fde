/*
 * Reads version strings from two kinds of manifest and orders dotted versions numerically. The
 * readers return the text unchanged, or nothing when it cannot be obtained, and leave judging its
 * form to isNewer, which turns both strings into lists of integers first.
 */
#include "projects/ComponentVersions.h"

#include "core/JsonValues.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>

namespace kestrune {

namespace {

std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// Checks each character before converting, so spaces are refused rather than trimmed. "+5" gives
// 5; a lone "-" and "9223372036854775808" give nothing.
std::optional<qint64> wholeInteger(const QString& piece) {
    qsizetype start = (piece.startsWith(u'+') || piece.startsWith(u'-')) ? 1 : 0;
    if (start == piece.size()) return std::nullopt;
    for (qsizetype i = start; i < piece.size(); ++i)
        if (piece[i] < u'0' || piece[i] > u'9') return std::nullopt;
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok);  // refuses values outside the 64-bit range
    return ok ? std::optional(value) : std::nullopt;
}

// Skipped pieces leave no gap, so later ones move forward: "1..2" becomes 1, 2.
QList<qint64> numericPieces(const QString& version) {
    QList<qint64> values;
    for (const QString& piece : version.split(u'.', Qt::SkipEmptyParts))
        if (auto value = wholeInteger(piece)) values.append(*value);
    return values;
}

}  // namespace

std::optional<QString> ComponentVersions::panelManifestVersion(const QString& manifestFile) {
    const auto bytes = readAll(manifestFile);
    if (!bytes) return std::nullopt;
    // Stateless makes a character cut off at the end of the file an error instead of input kept
    // for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // Storing the result as a QString runs the conversion here; hasError would have nothing to
    // report before that.
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError()) return std::nullopt;
    static const QRegularExpression attribute(QStringLiteral("ExtensionBundleVersion=\"([^\"]+)\""));
    const QRegularExpressionMatch match = attribute.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1);
}

std::optional<QString> ComponentVersions::browserExtensionManifestVersion(const QString& manifestFile) {
    const auto bytes = readAll(manifestFile);
    if (!bytes) return std::nullopt;
    const Json json = parseJson(*bytes);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    const auto it = json.find("version");
    if (it == json.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

bool ComponentVersions::isNewer(const QString& version, const QString& than) {
    const QList<qint64> a = numericPieces(version);
    const QList<qint64> b = numericPieces(than);
    // "1.10" is newer than "1.9" because 10 > 9, while "1.2" and "1.2.0" tie and neither is newer.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = a.value(i, 0);
        const qint64 y = b.value(i, 0);
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace kestrune
