#include "core/PathChecks.h"

#include "core/FileNames.h"
#include "core/Localization.h"

#include <QDir>

namespace kestrune {

QString PathCheckError::message() const {
    const Localization& strings = Localization::shared();
    switch (kind) {
    case Kind::empty: return strings.text(QStringLiteral("path_check.empty"));
    case Kind::containsSlash: return strings.format(QStringLiteral("path_check.slash %@"), {input});
    case Kind::containsNul: return strings.format(QStringLiteral("path_check.nul %@"), {input});
    case Kind::dotName: return strings.format(QStringLiteral("path_check.dot_name %@"), {input});
    case Kind::tooLong:
        if (fileSystem == FileSystemKind::posix) return strings.text(QStringLiteral("path_check.too_long"));
        return strings.format(QStringLiteral("path_check.too_long_units %@"), {FileSystemType::displayName(fileSystem)});
    case Kind::outside: return strings.format(QStringLiteral("path_check.outside %@"), {input});
    case Kind::diskCharacter:
        return strings.format(QStringLiteral("path_check.disk_character %@ %@ %@"),
                              {input, character, FileSystemType::displayName(fileSystem)});
    case Kind::diskTrailing:
        return strings.format(QStringLiteral("path_check.disk_trailing %@ %@"), {input, FileSystemType::displayName(fileSystem)});
    case Kind::diskDeviceName:
        return strings.format(QStringLiteral("path_check.disk_device_name %@ %@ %@"),
                              {input, character, FileSystemType::displayName(fileSystem)});
    }
    return {};
}

bool PathCheckError::isDiskRule() const {
    switch (kind) {
    case Kind::diskCharacter:
    case Kind::diskTrailing:
    case Kind::diskDeviceName:
    case Kind::tooLong: return true;
    case Kind::empty:
    case Kind::containsSlash:
    case Kind::containsNul:
    case Kind::dotName:
    case Kind::outside: return false;
    }
    return false;
}

namespace {

// What Windows' file systems refuse in a name besides "/" and NUL.
bool refusedOnWindowsDisks(QChar c) {
    return c.unicode() < 0x20 || QStringView(u":?<>|*\"\\").contains(c);
}

bool holdsWindowsNames(FileSystemKind kind) { return kind != FileSystemKind::posix; }

bool isBlankOrDot(QChar c) { return c == u' ' || c == u'.'; }

// FAT and NTFS as desktops mount it refuse a blank or a dot at the end of a name; the exFAT drivers
// take a blank there and drop a final dot.
bool refusesTrailingBlanks(FileSystemKind kind) { return kind == FileSystemKind::fat || kind == FileSystemKind::ntfs; }

// The end of a name once the dots and blanks at its end are gone, which FAT drops and Windows ignores.
qsizetype endWithoutTrailing(const QString& name) {
    qsizetype end = name.size();
    while (end > 0 && isBlankOrDot(name[end - 1])) --end;
    return end;
}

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
    if (nameLength(trimmed, fileSystem) > kMaxNameLength)
        return R::failure({PathCheckError::Kind::tooLong, name, {}, fileSystem});
    if (holdsWindowsNames(fileSystem)) {
        // The disk's rules judge the name as given: a stored or outside name is written byte for
        // byte, not as trimmed here.
        for (const QChar c : name)
            if (refusedOnWindowsDisks(c))
                return R::failure({PathCheckError::Kind::diskCharacter, name, shown(c), fileSystem});
        // A final dot is refused or dropped, which would make another name of it.
        if (trimmed.endsWith(u'.') || (refusesTrailingBlanks(fileSystem) && isBlankOrDot(name.back())))
            return R::failure({PathCheckError::Kind::diskTrailing, name, {}, fileSystem});
        if (const auto device = deviceName(trimmed))
            return R::failure({PathCheckError::Kind::diskDeviceName, name, *device, fileSystem});
    }
    return trimmed;
}

QString PathChecks::nameOnDisk(const QString& name, FileSystemKind fileSystem) {
    QString out = name;
    for (QChar& c : out)
        if (c == u'/' || c.isNull() || (holdsWindowsNames(fileSystem) && refusedOnWindowsDisks(c))) c = u'_';
    if (!out.isEmpty() && out.count(u'.') == out.size()) out.fill(u'_');
    if (!holdsWindowsNames(fileSystem)) return fittedName(out, fileSystem);
    const auto withoutTrailing = [](QString text) {
        if (text.isEmpty()) return text;
        const qsizetype end = endWithoutTrailing(text);
        return end == 0 ? QStringLiteral("_") : text.left(end);
    };
    out = withoutTrailing(out);
    if (const auto device = deviceName(out)) out.insert(device->size(), u'_');
    // Shortening may leave a dot or blank at the end of a name without extension.
    return withoutTrailing(fittedName(out, fileSystem));
}

std::optional<QString> PathChecks::deviceName(const QString& name) {
    const qsizetype dot = name.indexOf(u'.');
    qsizetype end = std::min(dot < 0 ? name.size() : dot, endWithoutTrailing(name));
    while (end > 0 && name[end - 1] == u' ') --end;
    const QString word = name.left(end);
    const auto is = [&word](const char* device) {
        return QStringView(word).left(3).compare(QLatin1String(device), Qt::CaseInsensitive) == 0;
    };
    if (end == 3 && (is("CON") || is("PRN") || is("AUX") || is("NUL"))) return word;
    if (end != 4) return std::nullopt;
    // COM1-COM9 and LPT1-LPT9; Windows reads the superscripts ¹ ² ³ as the ports 1-3 too.
    const char16_t port = word[3].unicode();
    const bool numbered = (port >= u'1' && port <= u'9') || port == u'\u00b9' || port == u'\u00b2' || port == u'\u00b3';
    if (numbered && (is("COM") || is("LPT"))) return word;
    return std::nullopt;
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

QString PathChecks::parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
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
