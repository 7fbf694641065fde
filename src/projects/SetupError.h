#pragma once

#include <QString>

namespace kestrune {

// Why installing a companion component failed; `description()` is what the user is shown, in the
// interface language.
struct SetupError {
    enum class Kind {
        cannotCreateDirectory,      // carries the cause
        cannotRemoveExisting,       // carries the cause
        copyFailed,                 // carries the cause
        safariExtensionOpenFailed,  // carries the cause
        pluginNotBundled,
        permissionDenied,
        safariExtensionNotFound,
    };

    Kind kind;
    QString cause;  // the underlying error's description, for the kinds that carry one

    // A file-system error (errno): permission problems become permissionDenied, the rest `kind`
    // with the system's text as cause.
    static SetupError fromErrno(Kind kind, int code);

    QString description() const;
    bool operator==(const SetupError&) const = default;
};

}  // namespace kestrune
