/*
 * Makes one QNetworkAccessManager as a child of the application object, and a new one if that was
 * destroyed.
 */
#include "classify/SharedNetworkAccess.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace kestrune {

QNetworkAccessManager& sharedNetworkAccess() {
    static QPointer<QNetworkAccessManager> network;
    if (!network) network = new QNetworkAccessManager(QCoreApplication::instance());
    return *network;
}

}  // namespace kestrune
