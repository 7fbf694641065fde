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
    }
    return {};
}

QString PathChecks::trimSpacesAndTabs(const QString& text) {
    const auto isSpaceOrTab = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype start = 0, end = text.size();
    while (start < end && isSpaceOrTab(text[start])) ++start;
    while (end > start && isSpaceOrTab(text[end - 1])) --end;
    return text.mid(start, end - start);
}

Result<QString, PathCheckError> PathChecks::component(const QString& name) {
    using R = Result<QString, PathCheckError>;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return R::failure({PathCheckError::Kind::empty, name});
    if (trimmed.contains(QLatin1Char('/'))) return R::failure({PathCheckError::Kind::containsSlash, name});
    if (trimmed.contains(QChar(0))) return R::failure({PathCheckError::Kind::containsNul, name});
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return R::failure({PathCheckError::Kind::dotName, name});
    // Refused here, before anything is made, rather than by the disk halfway through.
    if (QFile::encodeName(trimmed).size() > kMaxNameBytes) return R::failure({PathCheckError::Kind::tooLong, name});
    return trimmed;
}

Result<QStringList, PathCheckError> PathChecks::components(const QString& relativePath) {
    using R = Result<QStringList, PathCheckError>;
    // Splitting keeps empty pieces, so a leading "/" or "a//b" is refused as an empty name.
    QStringList pieces;
    for (const QString& piece : relativePath.split(QLatin1Char('/'))) {
        auto checked = component(piece);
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
