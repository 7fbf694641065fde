#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace kestrune {

// Steps of the offload wizard; not stored.
enum class CardkeepStep {
    dashboard = -1,
    emptyState = 0,
    volumeSelect = 1,
    projectSelect = 2,
    scanning = 3,
    projectConfig = 4,
    cardConfig = 5,
    structurePreview = 6,
    copying = 7,
    report = 8,
};
std::optional<CardkeepStep> cardkeepStepFromInt(int value);  // only -1 ... 8
const QList<CardkeepStep>& allCardkeepSteps();

enum class CardkeepFileCategory { video, audio, photo, other };
enum class CardkeepCameraBrand { sony, canon, blackmagic, red, arri, dji, gopro, panasonic, unknown };
enum class CardkeepCameraSplitMode { none, byType, byAngle };
enum class CardkeepDateSource { materialDate, downloadDate };
enum class CardkeepVerificationPhase { copying, checksum, byteCompare, complete };

// Raw texts, as stored in the card-offload files ("RED", "GoPro" keep their capitals).
QString rawValue(CardkeepFileCategory value);
QString rawValue(CardkeepCameraBrand value);
QString rawValue(CardkeepCameraSplitMode value);
QString rawValue(CardkeepDateSource value);
QString rawValue(CardkeepVerificationPhase value);

// Exact, case-sensitive look-ups; any other text gives nothing.
std::optional<CardkeepFileCategory> cardkeepFileCategoryFromRaw(const QString& text);
std::optional<CardkeepCameraBrand> cardkeepCameraBrandFromRaw(const QString& text);
std::optional<CardkeepCameraSplitMode> cardkeepCameraSplitModeFromRaw(const QString& text);
std::optional<CardkeepDateSource> cardkeepDateSourceFromRaw(const QString& text);
std::optional<CardkeepVerificationPhase> cardkeepVerificationPhaseFromRaw(const QString& text);

// Every case in declaration order.
const QList<CardkeepFileCategory>& allCardkeepFileCategories();
const QList<CardkeepCameraBrand>& allCardkeepCameraBrands();
const QList<CardkeepCameraSplitMode>& allCardkeepCameraSplitModes();
const QList<CardkeepDateSource>& allCardkeepDateSources();

// The localised name of a date source.
QString displayName(CardkeepDateSource source);

}  // namespace kestrune
