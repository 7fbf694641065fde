/*
 * Hosts the settings view in a top-level window and keeps at most one such window open. A guarded
 * static pointer remembers it; closing deletes the window and clears that pointer, so the next
 * call to open builds a new one.
 */
#include "ui/settings/SettingsWindow.h"

#include "ui/common/ScreenPlacement.h"
#include "ui/common/Text.h"
#include "ui/settings/SettingsView.h"

#include <QCursor>
#include <QPointer>
#include <QVBoxLayout>

namespace kestrune {

namespace {
QPointer<SettingsWindow>& openWindow() {
    static QPointer<SettingsWindow> window;
    return window;
}
}  // namespace

SettingsWindow::SettingsWindow(const SettingsContext& context) : QWidget(nullptr, Qt::Window) {
    // Without this, closing would only hide the window, and open would show the old one again
    // instead of making another.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(uiText("common.settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A window of its own has nothing to go back to: its close box ends it.
    m_view = new SettingsView(context, {}, this);
    layout->addWidget(m_view);
    resize(kWidth, kHeight);
}

SettingsWindow* SettingsWindow::open(const SettingsContext& context) {
    QPointer<SettingsWindow>& window = openWindow();
    if (!window) {
        window = new SettingsWindow(context);
        // Placed only when newly made, so a window the user has moved stays where it is.
        ScreenPlacement::centreWindow(window, QCursor::pos());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

SettingsWindow* SettingsWindow::current() { return openWindow(); }

}  // namespace kestrune
