#include "core/SystemErrorText.h"

#include "core/Localization.h"

#include <QHash>

#include <cerrno>
#include <cstring>

namespace kestrune {

namespace {

struct Named {
    int error;
    const char* key;
};

// The errors a copy onto a card, a disk or a share meets; others keep the C library's words.
constexpr Named kNamed[] = {
    {ENOSPC, "system_error.ENOSPC"},   {EIO, "system_error.EIO"},       {EACCES, "system_error.EACCES"},
    {EPERM, "system_error.EPERM"},     {EROFS, "system_error.EROFS"},   {ENOENT, "system_error.ENOENT"},
    {EDQUOT, "system_error.EDQUOT"},   {ENAMETOOLONG, "system_error.ENAMETOOLONG"},
    {EEXIST, "system_error.EEXIST"},   {ENOTDIR, "system_error.ENOTDIR"}, {EISDIR, "system_error.EISDIR"},
    {EFBIG, "system_error.EFBIG"},     {ENODEV, "system_error.ENODEV"}, {ENXIO, "system_error.ENXIO"},
    {EBUSY, "system_error.EBUSY"},
};

QString libraryText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

QString systemErrorText(int error) {
    for (const Named& named : kNamed)
        if (named.error == error) return Localization::shared().text(QString::fromLatin1(named.key));
    return libraryText(error);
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
