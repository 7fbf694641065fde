/*
 * Translates the card-offload enums to their stored texts and back. Each stored enum has one table
 * of value and text, and three templates scan it to find a text, find a value or list all cases,
 * so the directions cannot disagree. The public functions only choose the table. Wizard steps are
 * not stored and are handled through their integer values. A new enum case needs its table row
 * too, as the compiler does not ask for it.
 */
#include "cardkeep/CardkeepEnums.h"

#include "core/Localization.h"

#include <utility>

namespace kestrune {

namespace {

// A value without a row gives a null string.
template <typename E, std::size_t N>
QString rawOf(const std::pair<E, const char*> (&table)[N], E value) {
    for (const auto& [e, text] : table)
        if (e == value) return QString::fromLatin1(text);
    return {};
}

// No match is reported as nothing, never as a default: "RED" finds its brand, "red" does not.
template <typename E, std::size_t N>
std::optional<E> fromRaw(const std::pair<E, const char*> (&table)[N], const QString& text) {
    for (const auto& [e, raw] : table)
        if (text == QLatin1String(raw)) return e;
    return std::nullopt;
}

// The result follows the order of the rows, so the tables have to keep the declaration order that
// the header promises.
template <typename E, std::size_t N>
QList<E> casesOf(const std::pair<E, const char*> (&table)[N]) {
    QList<E> out;
    for (const auto& entry : table) out.append(entry.first);
    return out;
}

using C = CardkeepFileCategory;
constexpr std::pair<C, const char*> kCategories[] = {
    {C::video, "video"}, {C::audio, "audio"}, {C::photo, "photo"}, {C::other, "other"}};

using B = CardkeepCameraBrand;
// "Unknown" is a stored text like the others and reads back as the unknown brand. A text that is
// not in the table gives no brand at all, and the caller has to decide what that means.
constexpr std::pair<B, const char*> kBrands[] = {
    {B::sony, "Sony"}, {B::canon, "Canon"}, {B::blackmagic, "Blackmagic"}, {B::red, "RED"},      {B::arri, "ARRI"},
    {B::dji, "DJI"},   {B::gopro, "GoPro"}, {B::panasonic, "Panasonic"},   {B::unknown, "Unknown"}};

using S = CardkeepCameraSplitMode;
constexpr std::pair<S, const char*> kSplitModes[] = {{S::none, "none"}, {S::byType, "byType"}, {S::byAngle, "byAngle"}};

using D = CardkeepDateSource;
constexpr std::pair<D, const char*> kDateSources[] = {{D::materialDate, "materialDate"}, {D::downloadDate, "downloadDate"}};

using P = CardkeepVerificationPhase;
constexpr std::pair<P, const char*> kPhases[] = {
    {P::copying, "copying"}, {P::checksum, "checksum"}, {P::byteCompare, "byteCompare"}, {P::complete, "complete"}};

}  // namespace

std::optional<CardkeepStep> cardkeepStepFromInt(int value) {
    // The bounds are the first and last values of CardkeepStep, and the cast relies on there being
    // no gaps between them. A further step needs this limit and the loop in allCardkeepSteps
    // raised together.
    if (value < -1 || value > 8) return std::nullopt;
    return static_cast<CardkeepStep>(value);
}

// Holds ten steps, and because they start at -1, a step sits at its own value plus one: copying,
// 7, is at index 8.
const QList<CardkeepStep>& allCardkeepSteps() {
    static const QList<CardkeepStep> steps = [] {
        QList<CardkeepStep> out;
        for (int i = -1; i <= 8; ++i) out.append(static_cast<CardkeepStep>(i));
        return out;
    }();
    return steps;
}

QString rawValue(CardkeepFileCategory value) { return rawOf(kCategories, value); }
QString rawValue(CardkeepCameraBrand value) { return rawOf(kBrands, value); }
QString rawValue(CardkeepCameraSplitMode value) { return rawOf(kSplitModes, value); }
QString rawValue(CardkeepDateSource value) { return rawOf(kDateSources, value); }
QString rawValue(CardkeepVerificationPhase value) { return rawOf(kPhases, value); }

std::optional<CardkeepFileCategory> cardkeepFileCategoryFromRaw(const QString& text) { return fromRaw(kCategories, text); }
std::optional<CardkeepCameraBrand> cardkeepCameraBrandFromRaw(const QString& text) { return fromRaw(kBrands, text); }
std::optional<CardkeepCameraSplitMode> cardkeepCameraSplitModeFromRaw(const QString& text) { return fromRaw(kSplitModes, text); }
std::optional<CardkeepDateSource> cardkeepDateSourceFromRaw(const QString& text) { return fromRaw(kDateSources, text); }
std::optional<CardkeepVerificationPhase> cardkeepVerificationPhaseFromRaw(const QString& text) { return fromRaw(kPhases, text); }

// Built on the first call and shared from then on, so the returned reference stays valid; the
// three functions below work the same way.
const QList<CardkeepFileCategory>& allCardkeepFileCategories() {
    static const QList<CardkeepFileCategory> all = casesOf(kCategories);
    return all;
}
const QList<CardkeepCameraBrand>& allCardkeepCameraBrands() {
    static const QList<CardkeepCameraBrand> all = casesOf(kBrands);
    return all;
}
const QList<CardkeepCameraSplitMode>& allCardkeepCameraSplitModes() {
    static const QList<CardkeepCameraSplitMode> all = casesOf(kSplitModes);
    return all;
}
const QList<CardkeepDateSource>& allCardkeepDateSources() {
    static const QList<CardkeepDateSource> all = casesOf(kDateSources);
    return all;
}

// Meant for display in the current language; rawValue gives the fixed text for storage.
QString displayName(CardkeepDateSource source) {
    return Localization::shared().text(source == CardkeepDateSource::materialDate
                                           ? QStringLiteral("cardkeep.datesource.material")
                                           : QStringLiteral("cardkeep.datesource.download"));
}

}  // namespace kestrune
