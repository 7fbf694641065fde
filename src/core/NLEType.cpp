/*
 * Maps editors to their stored strings and works out which editor a project path belongs to.
 * Parsing is exact and case-sensitive, while path extensions match in any case; only jobNLEType
 * turns an unknown path into Premiere.
 */
#include "core/NLEType.h"

namespace kestrune {

QString rawValue(NLEType type) {
    switch (type) {
    case NLEType::premiere: return QStringLiteral("premiere");
    case NLEType::resolve: return QStringLiteral("resolve");
    }
    return QStringLiteral("premiere");
}

std::optional<NLEType> nleTypeFromRaw(const QString& raw) {
    for (NLEType t : kAllNLETypes)
        if (rawValue(t) == raw) return t;
    return std::nullopt;
}

std::optional<NLEType> nleTypeFromProjectPath(const QString& projectPath) {
    // The pseudo-path test comes first: a Resolve project named "x.prproj" is still Resolve's.
    if (projectPath.startsWith(QLatin1String(kResolveProjectPrefix))) return NLEType::resolve;
    const QString lastComponent = projectPath.section(QLatin1Char('/'), -1);
    // Only the last component is searched, so a dot in a folder name doesn't count: "/work.v2/cut"
    // gives nothing, while "/work/cut.v2.PRPROJ" gives Premiere.
    const qsizetype dot = lastComponent.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return std::nullopt;
    const QString extension = lastComponent.mid(dot + 1).toLower();
    if (extension == QLatin1String("prproj")) return NLEType::premiere;
    if (extension == QLatin1String("drp")) return NLEType::resolve;
    return std::nullopt;
}

NLEType jobNLEType(const QString& projectPath) {
    return nleTypeFromProjectPath(projectPath).value_or(NLEType::premiere);
}

}  // namespace kestrune
