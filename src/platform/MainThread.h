#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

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

}  // namespace kestrune
