/*
 * Runs the panel install on a pool thread and brings its result back to the main thread as
 * signals. A single process-wide flag, not a member, decides whether an install may begin, so
 * separate installer objects also exclude each other. The flag is released on the worker, before
 * the closing signals are queued.
 */
#include "ui/settings/PluginInstaller.h"

#include "projects/SetupManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <atomic>

namespace kestrune {

namespace {
std::atomic<bool> g_running{false};
}  // namespace

PluginInstaller::PluginInstaller(SetupManager& setup, QObject* parent) : QObject(parent), m_setup(setup) {}

bool PluginInstaller::isRunning() { return g_running; }

bool PluginInstaller::start() {
    bool expected = false;
    // Test and set happen in one atomic step, so of two simultaneous calls just one gets through;
    // the other returns false and emits nothing.
    if (!g_running.compare_exchange_strong(expected, true)) return false;
    emit runningChanged(true);
    QPointer<PluginInstaller> self(this);
    // The worker gets the setup manager's own address, so it never has to reach through this
    // object, which may be gone by then. The manager itself must outlive the job.
    SetupManager* setup = &m_setup;
    QThreadPool::globalInstance()->start([self, setup] {
        const Status<SetupError> outcome = setup->installPremierePlugin();
        std::optional<QString> error;
        if (!outcome) error = outcome.error().description();
        // Cleared before the signals are queued, so this install no longer counts as running when
        // runningChanged(false) makes listeners ask isRunning().
        g_running = false;
        // The guard is only looked at on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, error] {
                if (!self) return;
                // Listeners see the end of the run first and its outcome second.
                emit self->runningChanged(false);
                emit self->finished(error);
            },
            Qt::QueuedConnection);
    });
    return true;
}

}  // namespace kestrune
