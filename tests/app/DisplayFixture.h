#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QProcess>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

namespace kestrune::test {

// One line of the program's widget map (see the program's KESTRUNE_TEST_WIDGET_MAP hook).
struct MappedWidget {
    quint64 window = 0;
    QRect rect;
    QString className;
    QString name;
    bool selected = false;
    bool minimized = false;  // a window the program knows is minimised
    QString text;
};

struct WidgetMap {
    QList<MappedWidget> windows;
    QList<MappedWidget> widgets;

    std::optional<MappedWidget> find(const std::function<bool(const MappedWidget&)>& match) const;
    std::optional<MappedWidget> named(const QString& name) const;
    QList<MappedWidget> tabs() const;
};

WidgetMap readWidgetMap(const QString& path);

// An X display of the test's own: Xvfb on a display number the server picks (so tests running
// beside it never collide) with a small window manager, driven as a user would, with the pointer.
class RealDisplay {
public:
    RealDisplay() = default;
    ~RealDisplay();
    RealDisplay(const RealDisplay&) = delete;
    RealDisplay& operator=(const RealDisplay&) = delete;

    // False with the reason when a program is missing or the server did not come up.
    bool start(QString* problem, QSize screen = QSize(1280, 800));
    // A system tray in a panel along the top edge, its icons at the right; the panel's height is
    // left out of the screen's available area. False with the reason when it did not come up.
    bool startTray(QString* problem);
    QString name() const { return m_name; }  // ":N"
    // Ends the X server, as the end of a session does: every client's connection breaks.
    void endServer();

    // A picture of the window with this X id (0: the whole screen); null when it could not be taken.
    QImage capture(quint64 window = 0) const;
    // A picture of the window once there is one to take: the window is mapped and shown, and the
    // program has drawn into it (more than a single colour); null when that did not come within
    // `timeoutMs`. A window just brought back is mapped and drawn a while after the window manager
    // says so, later still on a busy machine.
    QImage captureDrawn(quint64 window, int timeoutMs) const;
    bool isViewable(quint64 window) const;
    // Moves the pointer there and clicks the left button.
    bool click(QPoint at) const;
    // Presses the widget `find` gives once its window takes the click: the widget has held its
    // place for a moment (the window manager has placed the window) and its window is the one
    // under the pointer there. A click that comes earlier goes to whatever is below. False when
    // that did not come within `timeoutMs`.
    bool press(const std::function<std::optional<MappedWidget>()>& find, int timeoutMs) const;
    // Whether the window is the top one under that point (in the frame the window manager put
    // around it).
    bool isWindowAt(QPoint at, quint64 window) const;
    // Minimises the window as its title bar's button does, through the window manager.
    bool minimize(quint64 window) const;
    bool isMinimized(quint64 window) const;

private:
    bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr) const;
    // Moves the pointer there, once it is there.
    bool pointAt(QPoint at) const;

    QProcess m_server;
    QProcess m_windowManager;
    QProcess m_tray;
    QString m_name;
};

}  // namespace kestrune::test
