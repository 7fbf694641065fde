#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kestrune::test {

// Stands in for the desktop's notification server on a private bus: records every Notify.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString application, summary, body;
        uint replaces = 0;
        QVariantMap hints;
    };
    QList<Shown> shown;

public slots:
    uint Notify(const QString& application, uint replaces, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int) {
        shown.append({application, summary, body, replaces, hints});
        return replaces ? replaces : uint(shown.size());
    }
};

}  // namespace kestrune::test
