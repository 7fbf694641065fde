#include "core/SystemErrorText.h"

#include "core/Localization.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <cstring>

namespace kestrune {

namespace {

struct Named {
    int error;
    const char* key;
};

#define KESTRUNE_NAMED(code) {code, "system_error." #code}

// What copies, moves, folders, cards, FUSE and network disks, shares and sockets can answer.
// (EWOULDBLOCK, EOPNOTSUPP and EDEADLOCK are the same numbers as EAGAIN, ENOTSUP and EDEADLK.)
constexpr Named kNamed[] = {
    // Files and folders.
    KESTRUNE_NAMED(EACCES), KESTRUNE_NAMED(EPERM), KESTRUNE_NAMED(ENOENT), KESTRUNE_NAMED(EEXIST),
    KESTRUNE_NAMED(ENOTDIR), KESTRUNE_NAMED(EISDIR), KESTRUNE_NAMED(ENOTEMPTY), KESTRUNE_NAMED(ENAMETOOLONG),
    KESTRUNE_NAMED(ELOOP), KESTRUNE_NAMED(EXDEV), KESTRUNE_NAMED(EMLINK), KESTRUNE_NAMED(ETXTBSY),
    KESTRUNE_NAMED(EFBIG), KESTRUNE_NAMED(EOVERFLOW), KESTRUNE_NAMED(EILSEQ), KESTRUNE_NAMED(EBADF),
    KESTRUNE_NAMED(ENOLCK), KESTRUNE_NAMED(EDEADLK), KESTRUNE_NAMED(ENODATA), KESTRUNE_NAMED(ERANGE),
    KESTRUNE_NAMED(ENOKEY),
    // Disks and cards.
    KESTRUNE_NAMED(ENOSPC), KESTRUNE_NAMED(EDQUOT), KESTRUNE_NAMED(EIO), KESTRUNE_NAMED(EROFS),
    KESTRUNE_NAMED(EBUSY), KESTRUNE_NAMED(ENODEV), KESTRUNE_NAMED(ENXIO), KESTRUNE_NAMED(ENOMEDIUM),
    KESTRUNE_NAMED(EMEDIUMTYPE), KESTRUNE_NAMED(EUCLEAN), KESTRUNE_NAMED(EBADMSG), KESTRUNE_NAMED(ENOTSUP),
    KESTRUNE_NAMED(ENOTTY),
    // Network disks and shares (a FUSE disk whose driver died answers ENOTCONN).
    KESTRUNE_NAMED(ENOTCONN), KESTRUNE_NAMED(ESTALE), KESTRUNE_NAMED(ETIMEDOUT), KESTRUNE_NAMED(EREMOTEIO),
    KESTRUNE_NAMED(ENOLINK), KESTRUNE_NAMED(ECOMM),
    // Connections.
    KESTRUNE_NAMED(ECONNREFUSED), KESTRUNE_NAMED(ECONNRESET), KESTRUNE_NAMED(ECONNABORTED),
    KESTRUNE_NAMED(EHOSTUNREACH), KESTRUNE_NAMED(EHOSTDOWN), KESTRUNE_NAMED(ENETUNREACH), KESTRUNE_NAMED(ENETDOWN),
    KESTRUNE_NAMED(ENETRESET), KESTRUNE_NAMED(EPIPE), KESTRUNE_NAMED(ESHUTDOWN), KESTRUNE_NAMED(EADDRINUSE),
    KESTRUNE_NAMED(EADDRNOTAVAIL), KESTRUNE_NAMED(ENOBUFS), KESTRUNE_NAMED(EPROTO),
    // The system itself.
    KESTRUNE_NAMED(EMFILE), KESTRUNE_NAMED(ENFILE), KESTRUNE_NAMED(ENOMEM), KESTRUNE_NAMED(EAGAIN),
    KESTRUNE_NAMED(EINTR), KESTRUNE_NAMED(EINVAL), KESTRUNE_NAMED(ENOSYS), KESTRUNE_NAMED(E2BIG),
    KESTRUNE_NAMED(ECANCELED),
};

#undef KESTRUNE_NAMED

QString libraryText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Once per error number and run: a report view asks again each time it is drawn.
void logOnce(int error) {
    static QMutex lock;
    static QSet<int> logged;
    QMutexLocker locker(&lock);
    if (logged.contains(error)) return;
    logged.insert(error);
    qWarning("Kestrune: system error %d: %s", error, std::strerror(error));
}

}  // namespace

QString systemErrorText(int error) {
    const Localization& strings = Localization::shared();
    for (const Named& named : kNamed)
        if (named.error == error) return strings.text(QString::fromLatin1(named.key));
    logOnce(error);
    return strings.format(QStringLiteral("system_error.other %@"), {strings.number(error)});
}

std::optional<int> systemErrorOfDescription(const QString& description) {
    static const QHash<QString, int> errors = [] {
        QHash<QString, int> table;
        for (int error = 1; error < 256; ++error)
            if (const QString text = libraryText(error); !table.contains(text)) table.insert(text, error);
        return table;
    }();
    const auto found = errors.constFind(description);
    if (found == errors.cend()) return std::nullopt;
    return *found;
}

}  // namespace kestrune
