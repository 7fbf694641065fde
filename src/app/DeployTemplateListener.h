#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace kestrune {

// Hears the file manager's request to lay out the folder template in a folder: a broadcast
// signal on the session bus carrying the folder's path.
class DeployTemplateListener : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/com/kestrune";
    static constexpr const char* kInterface = "com.kestrune";
    static constexpr const char* kMember = "deployTemplate";

    explicit DeployTemplateListener(QObject* parent = nullptr);

    // Subscribes on the bus; false (and nothing heard) when the bus is not connected.
    bool listen(const QDBusConnection& bus);

signals:
    // An absolute path to an existing folder; anything else is ignored.
    void deployRequested(const QString& folder);

private slots:
    void onDeployTemplate(const QString& folder);
};

}  // namespace kestrune
