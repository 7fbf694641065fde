/*
 * Owns the top-level window around a CardkeepView and ties its own life to it. The event filter
 * sees the window close, gives up the shared slot and schedules the controller's deletion, whose
 * destructor then deletes the window. A controller must therefore be created on the heap.
 */
#include "ui/cardkeep/CardkeepWindowController.h"

#include "ui/common/CardkeepQuickLookCoordinator.h"
#include "ui/cardkeep/CardkeepView.h"
#include "ui/common/ScreenPlacement.h"

#include <QCursor>
#include <QEvent>
#include <QVBoxLayout>

namespace kestrune {

CardkeepWindowController::CardkeepWindowController(std::optional<ExternalVolume> initialVolume, CardkeepView::Options options)
    : m_window(new QWidget(nullptr, Qt::Window)) {
    m_window->setWindowTitle(QString::fromLatin1(kTitle));
    m_window->setMinimumSize(kMinimumWidth, kMinimumHeight);
    m_window->resize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new CardkeepView(std::move(initialVolume), std::move(options), m_window));
    ScreenPlacement::centreWindow(m_window, QCursor::pos());
    m_window->installEventFilter(this);
    s_shared = this;
}

CardkeepWindowController::~CardkeepWindowController() {
    // Clears the slot only if it still points here, so a newer controller keeps its place.
    if (s_shared == this) s_shared = nullptr;
    delete m_window;
}

void CardkeepWindowController::show() {
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void CardkeepWindowController::close() {
    m_window->close();
    // The controller still exists at this point, as the filter deletes it through deleteLater().
    if (s_shared == this) s_shared = nullptr;
}

bool CardkeepWindowController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::WindowActivate)
        s_previewDataSource = &CardkeepQuickLookCoordinator::shared();
    // The controller goes with its window, once the close has gone through.
    if (watched == m_window && event->type() == QEvent::Close) {
        if (s_shared == this) s_shared = nullptr;
        deleteLater();
    }
    // The base class returns false, so the window still handles the event itself.
    return QObject::eventFilter(watched, event);
}

}  // namespace kestrune
