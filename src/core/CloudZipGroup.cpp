/*
 * Recognises the parts of a split download by file name, tells when a group is complete and names
 * the folder for the merge. The base name made by parse() leaves out the part number, so parts of
 * one download share it.
 */
#include "core/CloudZipGroup.h"

#include "core/PathChecks.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace kestrune {

namespace {

std::int64_t readCount(const QString& digits) {
    bool ok = false;
    const qlonglong value = digits.toLongLong(&ok, 10);
    // The pattern sets no limit on the count's digits, so one too large for 64 bits ends here as
    // 0.
    return ok ? value : 0;
}

}  // namespace

std::optional<ParsedZipPart> CloudZipGroup::parse(const QString& fileName) {
    // "My-Shoot-20240105T101500Z-3-002.zip" gives folder "My-Shoot", count 3 and part 2; hyphens
    // in the folder name are kept.
    static const QRegularExpression pattern(QStringLiteral("^(.+)-(\\d{8}T\\d{6}Z)-(\\d+)-(\\d{3})\\.zip$"));
    const auto match = pattern.match(fileName);
    if (!match.hasMatch()) return std::nullopt;
    ParsedZipPart part;
    part.folderName = match.captured(1);
    part.totalParts = readCount(match.captured(3));
    part.partNumber = readCount(match.captured(4));
    part.baseName = part.folderName + QLatin1Char('-') + match.captured(2) + QLatin1Char('-') +
                    QString::number(part.totalParts);
    return part;
}

std::int64_t CloudZipGroup::distinctPartCount() const {
    QSet<std::int64_t> numbers;
    for (const CloudZipPart& part : receivedParts)
        if (part.partNumber >= 1 && part.partNumber <= expectedPartCount) numbers.insert(part.partNumber);
    return numbers.size();
}

bool CloudZipGroup::isComplete() const {
    // Without the first test an empty group with count 0 would pass as complete, 0 being equal to
    // 0.
    return expectedPartCount > 0 && distinctPartCount() == expectedPartCount;
}

QString CloudZipGroup::mergeFolderName() const {
    if (receivedParts.isEmpty()) return baseName;
    const auto parsed = parse(QFileInfo(receivedParts.first().path).fileName());
    if (!parsed) return baseName;
    const auto checked = PathChecks::component(parsed->folderName);
    return checked ? *checked : baseName;
}

}  // namespace kestrune
