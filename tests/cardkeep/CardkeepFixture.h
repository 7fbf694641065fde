#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kestrune::test {

// Sets TZ for the test's lifetime; local-time conversions follow at once.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<QByteArray> m_saved;
};

// Seconds since 1970 of a local date and time in the current zone.
double localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// Makes the string tables answer in English, whatever the machine's language.
void useEnglishStrings();

}  // namespace kestrune::test

#include "cardkeep/CardkeepStructureBuilder.h"

namespace kestrune::test {

// A card file of the given name; dated when a local time is given.
CardkeepSourceFile cardFile(const QString& name, qint64 size = 10, std::optional<double> created = std::nullopt);
CardkeepScanResult scanOf(const QList<CardkeepSourceFile>& files);

// The plan as text: the tree indented, then "source → destination" or "source → error: message",
// paths shown relative to the project. Also written to build/plans/<name>.txt.
QString planText(const CardkeepStructureBuilder::Plan& plan, const QString& projectPath, const QString& name);

}  // namespace kestrune::test
