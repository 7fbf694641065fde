/*
 * Lists the entries of a zip archive by running an external program and parsing its text output.
 * The archive is first given a name free of pattern characters, through a temporary symbolic link
 * where its own has some. A listing is returned only when the program exits with 0 and the parsed
 * entries match the number it announced.
 */
#include "platform/ZipTool.h"

#include "platform/ProcessRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace kestrune {

ZipTool::LiteralName::LiteralName(const QString& archive) {
    if (!hasPatternCharacters(archive)) {
        m_path = archive;
        return;
    }
    m_folder = std::make_unique<QTemporaryDir>();
    const QString link = m_folder->path() + QStringLiteral("/archive.zip");
    // The target is made absolute because a relative one would be resolved from the temporary
    // folder. If a step fails, or the temporary path itself has pattern characters, m_path is not
    // set.
    if (m_folder->isValid() && !hasPatternCharacters(link) && QFile::link(QFileInfo(archive).absoluteFilePath(), link))
        m_path = link;
}

ZipTool::LiteralName::~LiteralName() = default;

bool ZipTool::hasPatternCharacters(const QString& path) {
    for (const QChar c : path) {
        if (c == u'*' || c == u'?' || c == u'[' || c == u']') return true;
    }
    return false;
}

std::optional<QList<ZipEntryInfo>> ZipTool::list(const QString& archive, int timeoutMs) {
    // Has to outlive the run below, since the link disappears with its temporary folder.
    const LiteralName name(archive);
    if (!name.isValid()) return std::nullopt;
    const ProcessResult run = ProcessRunner::run(QString::fromLatin1(kZipinfoProgram), {name.path()}, timeoutMs);
    if (!run || run->crashed || run->exitCode != 0) return std::nullopt;
    return parseListing(run->standardOutput);
}

std::optional<QList<ZipEntryInfo>> ZipTool::parseListing(const QByteArray& listing) {
    // "Zip file size: 596 bytes, number of entries: 4", then one line an entry:
    // "-rw-r--r--  3.0 unx     3 tx stor 24-Jan-01 00:00 name with spaces"
    static const QRegularExpression countLine(QStringLiteral("number of entries: (\\d+)"));
    // The sample line gives "-rw-r--r--", 3 and "name with spaces". Exactly one space is matched
    // before the name, so a name's own leading spaces are kept.
    static const QRegularExpression entryLine(
        QStringLiteral("^(\\S+)\\s+\\S+\\s+\\S+\\s+(\\d+)\\s+\\S+\\s+\\S+\\s+\\S+\\s+\\S+ (.+)$"));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(listing);
    std::optional<qsizetype> announced;
    QList<ZipEntryInfo> entries;
    for (const QString& line : text.split(u'\n')) {
        if (!announced) {
            if (const auto match = countLine.match(line); match.hasMatch()) announced = match.captured(1).toLongLong();
            continue;
        }
        const auto match = entryLine.match(line);
        if (!match.hasMatch()) continue;
        ZipEntryInfo entry;
        const QString mode = match.captured(1);
        entry.name = match.captured(3);
        bool ok = false;
        entry.size = match.captured(2).toLongLong(&ok);
        // A size too large for 64 bits discards the whole listing.
        if (!ok) return std::nullopt;
        entry.isLink = mode.startsWith(u'l');
        entry.isFolder = mode.startsWith(u'd') || entry.name.endsWith(u'/');
        entries.append(entry);
    }
    // Lines that did not match were skipped above, so this count catches a lost entry: 4 announced
    // and 3 parsed gives nothing.
    if (!announced || entries.size() != *announced) return std::nullopt;
    return entries;
}

}  // namespace kestrune
