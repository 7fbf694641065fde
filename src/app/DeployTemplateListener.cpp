#include "app/DeployTemplateListener.h"

#include <QDir>
#include <QFileInfo>

namespace kestrune {

DeployTemplateListener::DeployTemplateListener(QObject* parent) : QObject(parent) {}

bool DeployTemplateListener::listen(const QDBusConnection& bus) {
    if (!bus.isConnected()) return false;
    QDBusConnection connection(bus);
    return connection.connect(QString(), kPath, kInterface, kMember, this, SLOT(onDeployTemplate(QString)));
}

void DeployTemplateListener::onDeployTemplate(const QString& folder) {
    // Any program on the bus can send this, so only a real folder named in full is taken.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir()) return;
    emit deployRequested(QDir::cleanPath(folder));
}

}  // namespace kestrune
