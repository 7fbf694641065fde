#include "ui/common/FloatingDialogWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

namespace {

QList<QPointer<FloatingDialogWindow>>& openWindows() {
    static QList<QPointer<FloatingDialogWindow>> windows;
    return windows;
}

}  // namespace

FloatingDialogWindow::FloatingDialogWindow(const QString& title, QSize size, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setWindowTitle(title);
    setFixedSize(size);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

FloatingDialogWindow::~FloatingDialogWindow() { openWindows().removeAll(this); }

void FloatingDialogWindow::setView(QWidget* view) { layout()->addWidget(view); }

void FloatingDialogWindow::present() {
    if (!isVisible()) placeOnPointerScreen();
    openWindows().removeAll(nullptr);
    if (!openWindows().contains(this)) openWindows().append(this);
    show();
    raise();
    activateWindow();
}

void FloatingDialogWindow::done(int result) {
    const bool wasShown = isVisible();
    QDialog::done(result);
    openWindows().removeAll(this);
    if (wasShown) emit closed();
}

void FloatingDialogWindow::placeOnPointerScreen() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    int shown = 0;
    for (const QPointer<FloatingDialogWindow>& window : openWindows())
        if (window && window != this && window->isVisible()) ++shown;
    QRect frame(QPoint(), size());
    frame.moveCenter(available.center());
    frame.translate(shown * kCascadeStep, shown * kCascadeStep);
    frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - width())));
    frame.moveTop(std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - height())));
    move(frame.topLeft());
}

}  // namespace kestrune
