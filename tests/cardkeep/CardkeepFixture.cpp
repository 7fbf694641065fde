/*
 * Holds the process state the card tests rely on (time zone and string language), builds card
 * files and scans in memory without a disk, and renders a structure plan as text. A typical test
 * passes files from cardFile through scanOf into the structure builder and hands the plan to
 * planText. All three share the "/media/CARD" prefix: cardFile and scanOf write it and planText
 * strips it again, so it has to change in all of them together.
 */
#include "CardkeepFixture.h"

#include "core/Localization.h"
#include "platform/UserDefaults.h"

#include <ctime>

namespace kestrune::test {

ScopedTimeZone::ScopedTimeZone(const char* zone) {
    // An unset TZ leaves m_saved empty, which the destructor tells apart from a TZ that was set to
    // an empty text.
    if (qEnvironmentVariableIsSet("TZ")) m_saved = qgetenv("TZ");
    qputenv("TZ", zone);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (m_saved)
        qputenv("TZ", *m_saved);
    else
        qunsetenv("TZ");
    ::tzset();
}

double localTime(int year, int month, int day, int hour, int minute, int second) {
    return static_cast<double>(QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toSecsSinceEpoch());
}

void useEnglishStrings() { UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{"en"}); }

}  // namespace kestrune::test

#include "cardkeep/CardkeepExtensions.h"

#include <QDir>
#include <QFile>

namespace kestrune::test {

CardkeepSourceFile cardFile(const QString& name, qint64 size, std::optional<double> created) {
    // A name without a dot comes back whole from section, so "README" would get the extension
    // "README".
    const QString extension = name.section('.', -1);
    // The one given time fills both date fields.
    return {newUuid(), "/media/CARD/DCIM/100CARD/" + name, name, extension, CardkeepExtensions::category(extension),
            size, created, created};
}

CardkeepScanResult scanOf(const QList<CardkeepSourceFile>& files) {
    CardkeepScanResult scan;
    scan.volumeName = "CARD";
    scan.volumePath = "/media/CARD";
    scan.files = files;
    for (const auto& f : files) scan.totalSize += f.fileSize;
    return scan;
}

namespace {
void treeLines(const CardkeepTargetFolder& node, int depth, QStringList& out) {
    // Two spaces per level; the root shows "<project>" so that the text does not depend on where
    // the project lies.
    out.append(QString(depth * 2, ' ') + QString("%1 [%2] %3 files, %4 B")
                                             .arg(node.displayName, depth == 0 ? "<project>" : node.relativePath)
                                             .arg(node.fileCount)
                                             .arg(node.totalSize));
    for (const auto& child : node.children) treeLines(child, depth + 1, out);
}
}  // namespace

QString planText(const CardkeepStructureBuilder::Plan& plan, const QString& projectPath, const QString& name) {
    QStringList lines;
    treeLines(plan.tree, 0, lines);
    lines.append(QString());
    for (const auto& m : plan.mappings) {
        QString destination = m.destinationPath;
        destination.replace(projectPath, "<project>");
        lines.append(QString(m.source.relativePath).remove("/media/CARD/") + " → " + (m.planError ? "error: " + m.planError->message() : destination));
    }
    const QString text = lines.join('\n') + '\n';
    QString build = qEnvironmentVariable("KESTRUNE_BUILD_DIR");
    if (build.isEmpty()) build = QDir::currentPath();
    QDir().mkpath(build + "/plans");
    QFile file(build + "/plans/" + name + ".txt");
    // The text is returned even when the file cannot be opened; the written copy is a by-product.
    if (file.open(QIODevice::WriteOnly)) file.write(text.toUtf8());
    return text;
}

}  // namespace kestrune::test
