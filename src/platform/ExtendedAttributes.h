#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

// Where a download came from, as browsers record it in user extended attributes. A file system
// without user attributes simply has no origin.
class ExtendedAttributes {
public:
    static constexpr const char* kOriginUrl = "user.xdg.origin.url";
    static constexpr const char* kReferrerUrl = "user.xdg.referrer.url";

    // The attributes that list a download's addresses, in order.
    static QStringList whereFromNames();

    // Nothing when the item or the attribute is missing or cannot be read.
    static std::optional<QByteArray> read(const QString& path, const QString& name);
    // 0 or an errno.
    static int write(const QString& path, const QString& name, const QByteArray& value);

    // The values of the where-from attributes that are present, in whereFromNames() order: the
    // download's own address, then the page it came from.
    static QStringList whereFroms(const QString& path);
    // The attributes are the file's provenance (file managers show it): nothing is removed, and
    // this never fails a placement.
    static void removeQuarantine(const QString& path);
};

}  // namespace kestrune
