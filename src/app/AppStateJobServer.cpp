#include "app/AppState.h"

#include <QTimer>

#include <cstdio>

namespace kestrune {

// A port taken at start (another program, or a copy of this one that is still ending) is tried
// again until it is free; the failure is reported once.
void AppState::startJobServer() {
    m_jobServerRetryTimer = new QTimer(this);
    m_jobServerRetryTimer->setInterval(m_services.jobServerRetryMs);
    connect(m_jobServerRetryTimer, &QTimer::timeout, this, &AppState::tryStartJobServer);
    QMetaObject::invokeMethod(this, &AppState::tryStartJobServer, Qt::QueuedConnection);
}

void AppState::tryStartJobServer() {
    const std::uint16_t port = m_services.jobServerPort;
    const auto started = m_jobServer->start(port);
    if (started) {
        m_jobServerRetryTimer->stop();
        setJobServerUnavailable(false);
        setServingEditors(true);
        return;
    }
    if (!m_jobServerUnavailable) {
        std::fprintf(stderr, "Kestrune: the job server could not listen on %s:%u (%s); trying again every %g s\n",
                     JobServer::kAddress, static_cast<unsigned>(port), started.error().message().c_str(),
                     m_services.jobServerRetryMs / 1000.0);
        setJobServerUnavailable(true);
    }
    if (!m_jobServerRetryTimer->isActive()) m_jobServerRetryTimer->start();
}

// An ending program refuses the editors and a new start of the program at once, rather than
// answering for a moment and then dropping the connection.
void AppState::stopServing() {
    if (m_jobServerRetryTimer) m_jobServerRetryTimer->stop();
    if (m_jobServer) m_jobServer->stopListening();
    setServingEditors(false);
}

void AppState::setServingEditors(bool value) {
    if (m_servingEditors == value) return;
    m_servingEditors = value;
    emit jobServerStatusChanged();
}

void AppState::setJobServerUnavailable(bool value) {
    if (m_jobServerUnavailable == value) return;
    m_jobServerUnavailable = value;
    emit jobServerStatusChanged();
}

}  // namespace kestrune
