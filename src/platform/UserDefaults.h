#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace kestrune {

// The user-defaults store: small keyed values in $XDG_CONFIG_HOME/Kestrune/defaults.ini.
// Safe to use from any thread; every call reads or writes the file through Qt's shared cache.
class UserDefaults {
public:
    explicit UserDefaults(QString filePath);
    // The store of the current user, located from the XDG variables at the time of the call.
    static UserDefaults standard();

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    bool boolValue(const QString& key, bool fallback = false) const;
    QString stringValue(const QString& key) const;   // empty when absent
    QStringList stringList(const QString& key) const;
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void synchronize();

    const QString& filePath() const { return m_filePath; }

private:
    QString m_filePath;
};

}  // namespace kestrune
