/*
 * Keeps a set of the titled windows that are up and derives the policy from whether it is empty.
 * An event filter on the application feeds it: activating a titled window adds it, closing or
 * destroying it takes it out. Only the first window in and the last one out change the policy, so
 * two windows opened and closed give one switch to regular and one back to accessory.
 */
#include "app/ActivationPolicyManager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kestrune {

ActivationPolicyManager& ActivationPolicyManager::shared() {
    static ActivationPolicyManager instance;
    return instance;
}

ActivationPolicyManager::~ActivationPolicyManager() {
    // The shared instance is a static and can outlive the application object, hence the second
    // check.
    if (m_tracking && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

void ActivationPolicyManager::setupWindowTracking() {
    // Without widgets the application is a QCoreApplication: qApp would be a wrong cast to QApplication.
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application m_tracking stays false, so a later call can still install the filter.
    if (m_tracking || !application) return;
    m_tracking = true;
    application->installEventFilter(this);
}

void ActivationPolicyManager::setPolicy(Policy policy) {
    if (policy == m_policy) return;
    // Stored before the signal, so a slot that asks policy() gets the new value.
    m_policy = policy;
    emit policyChanged(policy);
}

// Tool windows, popups, tooltips and splash screens have other window types and do not count.
bool ActivationPolicyManager::isTitled(const QWidget* window) {
    const Qt::WindowType type = window->windowType();
    return (type == Qt::Window || type == Qt::Dialog) && !window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

bool ActivationPolicyManager::eventFilter(QObject* watched, QEvent* event) {
    if (watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow()) {
            if (event->type() == QEvent::WindowActivate && isTitled(widget)) {
                windowDidShow(widget);
            } else if (event->type() == QEvent::Close) {
                // A close can still be refused by the window; look once it has been handled.
                QMetaObject::invokeMethod(
                    this,
                    [this, window = QPointer<QWidget>(widget), identity = static_cast<const QObject*>(widget)] {
                        if (!window || !window->isVisible()) windowDidClose(identity);
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    // The base class returns false, so the event still reaches its window.
    return QObject::eventFilter(watched, event);
}

void ActivationPolicyManager::windowDidShow(const QObject* window) {
    const bool wasEmpty = m_trackedWindows.isEmpty();
    if (!m_trackedWindows.contains(window)) {
        // A window deleted without closing must not leave its address behind for the next one.
        connect(window, &QObject::destroyed, this, [this, window] { windowDidClose(window); });
    }
    m_trackedWindows.insert(window);
    if (wasEmpty) setPolicy(Policy::regular);
}

// Also called for windows that were never tracked; removing an unknown address does nothing.
void ActivationPolicyManager::windowDidClose(const QObject* window) {
    m_trackedWindows.remove(window);
    if (m_trackedWindows.isEmpty()) setPolicy(Policy::accessory);
}

}  // namespace kestrune
