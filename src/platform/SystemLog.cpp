#include "platform/SystemLog.h"

#include <QByteArray>

#include <cstdio>
#include <syslog.h>

namespace kestrune {

namespace {
// openlog keeps the pointer, so the ident must outlive every later call.
QByteArray& identStorage() {
    static QByteArray ident;
    return ident;
}
}  // namespace

void SystemLog::open(const QString& ident) {
    identStorage() = ident.toUtf8();
    openlog(identStorage().constData(), LOG_PID, LOG_USER);
}

void SystemLog::write(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    syslog(LOG_NOTICE, "%s", bytes.constData());
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

}  // namespace kestrune
