#include "core/PathChecks.h"

#include "core/Localization.h"

#include <QDir>
#include <QFile>

namespace kestrune {

QString PathCheckError::message() const {
    const Localization& strings = Localization::shared();
    switch (kind) {
    case Kind::empty: return strings.text(QStringLiteral("path_check.empty"));
    case Kind::containsSlash: return strings.format(QStringLiteral("path_check.slash %@"), {input});
    case Kind::containsNul: return strings.format(QStringLiteral("path_check.nul %@"), {input});
    case Kind::dotName: return strings.format(QStringLiteral("path_check.dot_name %@"), {input});
    case Kind::tooLong: return strings.text(QStringLiteral("path_check.too_long"));
    case Kind::outside: return strings.format(QStringLiteral("path_check.outside %@"), {input});
    case Kind::diskCharacter:
        return strings.format(QStringLiteral("path_check.disk_character %@ %@ %@"),
                              {input, character, FileSystemType::displayName(fileSystem)});
    case Kind::diskTrailing:
        return strings.format(QStringLiteral("path_check.disk_trailing %@ %@"), {input, FileSystemType::displayName(fileSystem)});
    }
    return {};
}

namespace {

// What Windows' file systems refuse in a name besides "/" and NUL.
bool refusedOnWindowsDisks(QChar c) {
    return c.unicode() < 0x20 || QStringView(u":?<>|*\"\\").contains(c);
}

bool holdsWindowsNames(FileSystemKind kind) { return kind != FileSystemKind::posix; }

// A refused character as the user can read it: control characters by their code.
QString shown(QChar c) {
    return c.unicode() < 0x20 ? QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper() : QString(c);
}

}  // namespace

QString PathChecks::trimSpacesAndTabs(const QString& text) {
    const auto isSpaceOrTab = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = text.size();
    while (start < end && isSpaceOrTab(text[start])) ++start;
    while (end > start && isSpaceOrTab(text[end - 1])) --end;
    return text.mid(start, end - start);
}

Result<QString, PathCheckError> PathChecks::component(const QString& name, FileSystemKind fileSystem) {
    using R = Result<QString, PathCheckError>;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return R::failure({PathCheckError::Kind::empty, name});
    if (trimmed.contains(QLatin1Char('/'))) return R::failure({PathCheckError::Kind::containsSlash, name});
    if (trimmed.contains(QChar(0))) return R::failure({PathCheckError::Kind::containsNul, name});
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return R::failure({PathCheckError::Kind::dotName, name});
    // Refused here, before anything is made, rather than by the disk halfway through.
    if (QFile::encodeName(trimmed).size() > kMaxNameBytes) return R::failure({PathCheckError::Kind::tooLong, name});
    if (holdsWindowsNames(fileSystem)) {
        for (const QChar c : trimmed)
            if (refusedOnWindowsDisks(c))
                return R::failure({PathCheckError::Kind::diskCharacter, name, shown(c), fileSystem});
        // Trimming took the blanks; a final dot is refused (NTFS) or dropped (FAT, exFAT), which
        // would make another name of it.
        if (trimmed.endsWith(u'.'))
            return R::failure({PathCheckError::Kind::diskTrailing, name, {}, fileSystem});
    }
    return trimmed;
}

QString PathChecks::nameOnDisk(const QString& name, FileSystemKind fileSystem) {
    QString out = name;
    for (QChar& c : out)
        if (c == u'/' || c.isNull() || (holdsWindowsNames(fileSystem) && refusedOnWindowsDisks(c))) c = u'_';
    if (!out.isEmpty() && out.count(u'.') == out.size()) out.fill(u'_');
    if (holdsWindowsNames(fileSystem)) {
        qsizetype end = out.size();
        while (end > 0 && (out[end - 1] == u'.' || out[end - 1] == u' ')) --end;
        if (end == 0 && !out.isEmpty()) return QStringLiteral("_");
        out.truncate(end);
    }
    return out;
}

QString PathChecks::childOnDisk(const QString& folder, const QString& name) {
    return folder + u'/' + nameOnDisk(name, FileSystemType::of(folder));
}

Result<QStringList, PathCheckError> PathChecks::components(const QString& relativePath, FileSystemKind fileSystem) {
    using R = Result<QStringList, PathCheckError>;
    // Splitting keeps empty pieces, so a leading "/" or "a//b" is refused as an empty name.
    QStringList pieces;
    for (const QString& piece : relativePath.split(QLatin1Char('/'))) {
        auto checked = component(piece, fileSystem);
        if (!checked) {
            PathCheckError error = checked.error();
            error.input = relativePath;
            return R::failure(error);
        }
        pieces.append(*checked);
    }
    return pieces;
}

bool PathChecks::isUnder(const QString& path, const QString& root) {
    if (root.isEmpty()) return false;
    QString trimmedRoot = root;
    while (trimmedRoot.endsWith(QLatin1Char('/'))) trimmedRoot.chop(1);
    if (trimmedRoot.isEmpty()) return true;  // the root "/" holds everything
    if (path == trimmedRoot) return true;
    return path.startsWith(trimmedRoot) && path.size() > trimmedRoot.size() &&
           path.at(trimmedRoot.size()) == QLatin1Char('/');
}

bool PathChecks::liesInside(const QString& path, const QString& root) {
    if (root.isEmpty() || path.isEmpty()) return false;
    return isUnder(QDir::cleanPath(path), QDir::cleanPath(root));
}

Result<QString, PathCheckError> PathChecks::joinInside(const QString& base, const QString& relativePath) {
    using R = Result<QString, PathCheckError>;
    auto pieces = components(relativePath);
    if (!pieces) return R::failure(pieces.error());
    const QString joined = QDir::cleanPath(base + QLatin1Char('/') + pieces->join(QLatin1Char('/')));
    if (!liesInside(joined, base)) return R::failure({PathCheckError::Kind::outside, joined});
    return joined;
}

}  // namespace kestrune
