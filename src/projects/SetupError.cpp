#include "projects/SetupError.h"

#include <cerrno>
#include <system_error>

namespace kestrune {

SetupError SetupError::fromErrno(Kind kind, int code) {
    if (code == EACCES || code == EPERM || code == EROFS) return {Kind::permissionDenied, {}};
    return {kind, QString::fromStdString(std::generic_category().message(code))};
}

QString SetupError::description() const {
    switch (kind) {
    case Kind::cannotCreateDirectory: return QStringLiteral("Kan de doelmap niet aanmaken: ") + cause;
    case Kind::cannotRemoveExisting: return QStringLiteral("Kan bestaande plugin niet verwijderen: ") + cause;
    case Kind::copyFailed: return QStringLiteral("Kan plugin niet kopiëren: ") + cause;
    // The string tables do not exist yet; these are the English texts of their keys.
    case Kind::safariExtensionOpenFailed: return QStringLiteral("Could not open the Safari extension: ") + cause;
    case Kind::pluginNotBundled: return QStringLiteral("De plugin is niet gevonden in de app bundle");
    case Kind::permissionDenied: return QStringLiteral("Geen toegang tot de doellocatie");
    case Kind::safariExtensionNotFound:
        return QStringLiteral("The Safari extension is not available on this system");
    }
    return {};
}

}  // namespace kestrune
