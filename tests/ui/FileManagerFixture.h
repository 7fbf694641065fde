#pragma once

#include <QDBusVirtualObject>
#include <QStringList>

namespace kestrune::test {

// A file manager on the session bus (a connection of its own, as a real one would have) that
// only records what it is asked to show. Tests using it run inside a private bus.
class FakeFileManager : public QDBusVirtualObject {
public:
    FakeFileManager();
    ~FakeFileManager() override;
    bool isRegistered() const { return m_registered; }

    QList<QStringList> shown;  // the URIs of each ShowItems call

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    bool m_registered = false;
};

}  // namespace kestrune::test
