/*
 * Puts the outcome of a path check into interface text. A typed name goes through
 * PathChecks::component for the destination's file system, and a refusal is worded by
 * refusalReason, which also serves errors obtained elsewhere.
 */
#include "ui/cardkeep/CardkeepNameCheck.h"

#include "ui/common/Text.h"

namespace kestrune {

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// kind added later. A value matching no case gives an empty string.
QString refusalReason(const PathCheckError& error) {
    switch (error.kind) {
    case PathCheckError::Kind::empty: return uiText(QStringLiteral("cardkeep.name.error.empty"));
    case PathCheckError::Kind::containsSlash: return uiText(QStringLiteral("cardkeep.project.name.error.slash"));
    case PathCheckError::Kind::dotName: return uiText(QStringLiteral("cardkeep.project.name.error.dots"));
    case PathCheckError::Kind::containsNul: return uiText(QStringLiteral("cardkeep.project.name.error.characters"));
    case PathCheckError::Kind::tooLong:
        // Only the other file systems are named in the message; posix gets the plain wording.
        if (error.fileSystem == FileSystemKind::posix) return uiText(QStringLiteral("cardkeep.name.error.too_long"));
        return uiFormat(QStringLiteral("cardkeep.name.error.too_long_units %@"), {FileSystemType::displayName(error.fileSystem)});
    case PathCheckError::Kind::outside: return uiText(QStringLiteral("cardkeep.name.error.outside"));
    case PathCheckError::Kind::diskCharacter:
        // The arguments fill the placeholders in order, the file system's name first.
        return uiFormat(QStringLiteral("cardkeep.name.error.disk_character %@ %@"),
                        {FileSystemType::displayName(error.fileSystem), error.character});
    case PathCheckError::Kind::diskTrailing:
        return uiFormat(QStringLiteral("cardkeep.name.error.disk_trailing %@"), {FileSystemType::displayName(error.fileSystem)});
    case PathCheckError::Kind::diskDeviceName:
        return uiFormat(QStringLiteral("cardkeep.name.error.disk_device_name %@ %@"),
                        {FileSystemType::displayName(error.fileSystem), error.character});
    }
    return {};
}

// No value means either acceptable or blank, so a caller that requires a name must test for
// emptiness itself.
std::optional<QString> folderNameRefusal(const QString& trimmedName, FileSystemKind destination) {
    if (trimmedName.isEmpty()) return std::nullopt;
    const auto checked = PathChecks::component(trimmedName, destination);
    if (!checked) return refusalReason(checked.error());
    // The check trims line breaks too; the folder would keep them.
    if (*checked != trimmedName) return uiText(QStringLiteral("cardkeep.project.name.error.characters"));
    return std::nullopt;
}

}  // namespace kestrune
