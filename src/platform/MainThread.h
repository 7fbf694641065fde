#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <functional>

namespace kestrune {

// Runs `work` later on the main thread, unless `receiver` (a main-thread object, captured on its own
// thread) is gone by then. Callable from any thread: the call is posted to the application object,
// which outlives every receiver.
inline void postToMainThread(const QPointer<QObject>& receiver, std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [receiver, work = std::move(work)] {
            if (receiver) work();
        },
        Qt::QueuedConnection);
}

// Runs `work` on the main thread: at once when called there, else posted to the application object.
// False (and nothing run) when there is no application object.
inline bool runOnMainThread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    if (QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    return true;
}

}  // namespace kestrune
