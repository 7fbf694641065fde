#pragma once

#include <QDialog>
#include <QSize>
#include <QString>

namespace kestrune {

// A small question window that floats above the other windows: a title and a close box only,
// fixed size, centred on the screen under the pointer (each further open one 24 px lower and to
// the right), inside the screen's free area. It belongs to the owner window (the popover) and is
// kept above it. Return presses its default button; Escape and the close box close it unanswered.
// Desktops have no "activate ignoring other applications", and Wayland may withhold the focus.
class FloatingDialogWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCascadeStep = 24;

    FloatingDialogWindow(const QString& title, QSize size, QWidget* parent = nullptr);
    ~FloatingDialogWindow() override;

    // Puts the view in as the window's whole content.
    void setView(QWidget* view);
    // Shows the window in front and asks for the focus.
    void present();

    // The window the question windows belong to: the window manager keeps them above it.
    static void setOwnerWindow(QWidget* owner);
    // Brings every open question window above its owner again, after the owner came forward.
    static void raiseOpenWindows();

signals:
    // The window went away, whoever closed it.
    void closed();

protected:
    void done(int result) override;

private:
    void placeOnPointerScreen();
    void belongToOwner();
};

}  // namespace kestrune
