/*
 * Builds setup errors from errno codes and turns them into localized text, inserting the cause for
 * the kinds that carry one.
 */
#include "projects/SetupError.h"

#include "core/Localization.h"
#include "core/SystemErrorText.h"

#include <cerrno>

namespace kestrune {

SetupError SetupError::fromErrno(Kind kind, int code) {
    // These codes override the caller's kind and drop the cause: a copy that fails with EROFS is
    // reported as permissionDenied, not copyFailed.
    if (code == EACCES || code == EPERM || code == EROFS) return {Kind::permissionDenied, {}};
    return {kind, systemErrorText(code)};
}

QString SetupError::description() const {
    const Localization& strings = Localization::shared();
    switch (kind) {
    case Kind::cannotCreateDirectory: return strings.format(QStringLiteral("setup.error.cannot_create_folder %@"), {cause});
    case Kind::cannotRemoveExisting: return strings.format(QStringLiteral("setup.error.cannot_remove_panel %@"), {cause});
    case Kind::copyFailed: return strings.format(QStringLiteral("setup.error.copy_failed %@"), {cause});
    case Kind::safariExtensionOpenFailed: return strings.format(QStringLiteral("setup.error.safari_open_failed %@"), {cause});
    case Kind::pluginNotBundled: return strings.text(QStringLiteral("setup.error.panel_not_bundled"));
    case Kind::permissionDenied: return strings.text(QStringLiteral("setup.error.permission_denied"));
    case Kind::safariExtensionNotFound: return strings.text(QStringLiteral("setup.error.safari_not_found"));
    }
    // Reached only by a value outside the enumeration. The switch has no default label, so
    // compilers can point out a kind added without a text.
    return {};
}

}  // namespace kestrune
