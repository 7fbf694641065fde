/*
 * Runs a private X display out of child processes and drives it with command-line X tools.
 * RealDisplay::start must succeed first: it sets m_name, which run() hands to each tool as
 * DISPLAY, and startTray and the pointer, window and capture methods rely on it. Whatever takes
 * time to appear is polled through waitFor, not assumed. Apart from the processes, readWidgetMap
 * turns the program's text dump into MappedWidget records, whose rectangle and window id tell
 * press where to click and which window must be there.
 */
#include "DisplayFixture.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>

namespace kestrune::test {

namespace {

// Up to 5 s to end by itself, then up to 5 s more after the kill. A process that never started or
// has already ended returns at once, so the destructor can run after a failed start or after
// endServer.
void stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// The display number Xvfb writes to the descriptor once it accepts connections.
QString readDisplayNumber(int fd, int timeoutMs) {
    QByteArray number;
    const QDeadlineTimer deadline(timeoutMs);
    // The number may arrive in pieces, so reading goes on until the newline that ends it: "99\n"
    // gives "99".
    while (!number.endsWith('\n') && !deadline.hasExpired()) {
        pollfd ready{fd, POLLIN, 0};
        // Waiting here for only the time left keeps the read below from blocking past the
        // deadline.
        if (::poll(&ready, 1, int(deadline.remainingTime())) != 1) break;
        char buffer[16];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Zero means that every write end is closed, so Xvfb has gone and nothing more will come.
        if (n <= 0) break;
        number.append(buffer, n);
    }
    // Without its newline the number may be cut short ("1" of "12\n"), so it counts as none.
    return number.endsWith('\n') ? QString::fromLatin1(number.trimmed()) : QString();
}

}  // namespace

// The first match in the order of the map's lines, returned as a copy that outlives the map.
std::optional<MappedWidget> WidgetMap::find(const std::function<bool(const MappedWidget&)>& match) const {
    for (const MappedWidget& widget : widgets)
        if (match(widget)) return widget;
    return std::nullopt;
}

std::optional<MappedWidget> WidgetMap::named(const QString& name) const {
    return find([&](const MappedWidget& w) { return w.name == name; });
}

QList<MappedWidget> WidgetMap::tabs() const {
    QList<MappedWidget> found;
    for (const MappedWidget& widget : widgets)
        if (widget.className == "kestrune::TabButton") found << widget;
    return found;
}

// A line is a kind, X id, x, y, width, height and class, parted by single spaces, then a tab and
// the text. "widget 4194311 10 20 80 24 kestrune::TabButton first 1", a tab and "Notes" gives an
// 80x24 rectangle at (10, 20), the name "first", selected, with the text "Notes".
WidgetMap readWidgetMap(const QString& path) {
    WidgetMap map;
    for (const QString& line : QString::fromUtf8(readFile(path)).split('\n', Qt::SkipEmptyParts)) {
        const QString head = line.section('\t', 0, 0);
        // Empty parts are kept, so a widget with an empty name still has its selected flag in
        // field 8.
        const QStringList fields = head.split(' ');
        MappedWidget widget;
        // Fields up to 6 are read by index below, so a shorter line is skipped.
        if (fields.size() < 7) continue;
        widget.window = fields[1].toULongLong();
        widget.rect = QRect(fields[2].toInt(), fields[3].toInt(), fields[4].toInt(), fields[5].toInt());
        widget.className = fields[6];
        // Everything after the first tab, so a text with tabs of its own stays whole.
        widget.text = line.section('\t', 1);
        if (fields[0] == "window") {
            // value() gives an empty string where the field is absent, so such a window counts as
            // not minimised.
            widget.minimized = fields.value(7) == "1";
            map.windows << widget;
        } else if (fields.size() >= 9) {
            widget.name = fields[7];
            widget.selected = fields[8] == "1";
            map.widgets << widget;
        }
    }
    return map;
}


RealDisplay::~RealDisplay() {
    // The server goes last, so that the tray and the window manager can end while their connection
    // still stands.
    stop(m_tray);
    stop(m_windowManager);
    stop(m_server);
}

bool RealDisplay::start(QString* problem, QSize screen) {
    // Checked up front, so that a missing tool is named here instead of showing up later as a
    // query that answers false.
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xwd", "xprop", "xwininfo"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            *problem = QStringLiteral("%1 is not installed (scripts/install-deps installs it)").arg(program);
            return false;
        }
    }
    // The write end is inherited by Xvfb alone: it is closed here right after the start.
    int pipe[2];
    // Only the read end is marked close-on-exec. Xvfb has to inherit the write end, under the same
    // number that -displayfd gives it.
    if (::pipe(pipe) != 0) {
        *problem = QStringLiteral("no pipe");
        return false;
    }
    ::fcntl(pipe[0], F_SETFD, FD_CLOEXEC);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With -displayfd the server picks a free display itself. -noreset keeps it from resetting
    // when its last client leaves, which each short-lived tool may be. Depth 24 is held in 32 bits
    // per pixel, the one layout capture accepts.
    m_server.start(QStringLiteral("Xvfb"), {"-displayfd", QString::number(pipe[1]), "-screen", "0",
                                          QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                                          "-nolisten", "tcp", "-noreset"});
    const bool started = m_server.waitForStarted(10000);
    ::close(pipe[1]);
    // This process has closed its write end by now. Were it still open, an Xvfb that died would
    // bring no end of file, and the read would last the full 20 s.
    const QString number = started ? readDisplayNumber(pipe[0], 20000) : QString();
    ::close(pipe[0]);
    if (number.isEmpty()) {
        *problem = QStringLiteral("Xvfb did not come up");
        return false;
    }
    // Set before the wait below, whose xprop call already needs it.
    m_name = u':' + number;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    m_windowManager.setProcessEnvironment(environment);
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.setStandardOutputFile(QProcess::nullDevice());
    m_windowManager.start(QStringLiteral("openbox"), {"--sm-disable"});
    // Managing once it announces itself on the root window.
    const bool managing = waitFor([&] {
        QByteArray output;
        // xprop can exit with 0 when the property is absent, so its text is checked too.
        return run(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}, &output) &&
               output.contains("window id");
    }, 20000);
    if (!managing) *problem = QStringLiteral("the window manager did not start");
    return managing;
}

// Needs a successful start(): the tray connects to the display in m_name.
bool RealDisplay::startTray(QString* problem) {
    if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty()) {
        *problem = QStringLiteral("trayer is not installed (scripts/install-deps installs it)");
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    m_tray.setProcessEnvironment(environment);
    m_tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_tray.setStandardOutputFile(QProcess::nullDevice());
    // The dock type and the partial strut are what make the window manager keep the panel's strip
    // free.
    m_tray.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                            "24", "--SetDockType", "true", "--SetPartialStrut", "true"});
    // Up once its panel is a window of the display.
    const bool up = waitFor([&] {
        QByteArray output;
        return run(QStringLiteral("xdotool"), {"search", "--classname", "trayer"}, &output) && !output.trimmed().isEmpty();
    }, 20000);
    if (!up) *problem = QStringLiteral("the tray did not start");
    return up;
}

// The reverse of the destructor's order on purpose: the server goes while its clients are still
// connected. The tray and the window manager are stopped afterwards, so none is left running.
void RealDisplay::endServer() {
    stop(m_server);
    stop(m_tray);
    stop(m_windowManager);
}

// Blocks until the program ends, 20 s at most. True only for a normal exit with code 0. The output
// is filled in for a failing exit code too, but left untouched when the program did not start or
// finish.
bool RealDisplay::run(const QString& program, const QStringList& arguments, QByteArray* output) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    if (output) *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// xdotool's --sync waits for the pointer to leave where it was, for 15 s when it is already at
// `at` and so never leaves: the move (and that wait) is made only when the pointer is elsewhere.
bool RealDisplay::pointAt(QPoint at) const {
    QByteArray output;
    if (!run(QStringLiteral("xdotool"), {"getmouselocation", "--shell"}, &output)) return false;
    // No point on the screen equals (-1, -1), so an answer without coordinates leads to a move.
    QPoint now(-1, -1);
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("X=")) now.setX(line.mid(2).toInt());
        if (line.startsWith("Y=")) now.setY(line.mid(2).toInt());
    }
    return now == at ||
           run(QStringLiteral("xdotool"), {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
}

bool RealDisplay::click(QPoint at) const { return pointAt(at) && run(QStringLiteral("xdotool"), {"click", "1"}); }

bool RealDisplay::press(const std::function<std::optional<MappedWidget>()>& find, int timeoutMs) const {
    // Longer than the program takes to write its widget map again.
    constexpr qint64 kSettledMs = 300;
    // Both outlive a single poll: the place where the widget was last seen, and the time since it
    // was first seen there.
    std::optional<QRect> place;
    QElapsedTimer held;
    return waitFor([&] {
        const auto widget = find();
        if (!widget) {
            // A widget that goes away and comes back has to hold its place from the start again.
            place.reset();
            return false;
        }
        // An empty place differs from any rectangle, so the first sighting starts the clock as
        // well. A widget that moves after 200 ms starts again from 0 and is clicked no sooner than
        // 300 ms after the move was seen.
        if (place != widget->rect) {
            place = widget->rect;
            held.start();
            return false;
        }
        const QPoint at = widget->rect.center();
        // The order matters: the pointer is not touched before the place has settled, and the
        // click comes only once the window is known to be under it. A step that fails is tried
        // again at the next poll.
        return held.elapsed() >= kSettledMs && isWindowAt(at, widget->window) && click(at);
    }, timeoutMs);
}

// Moves the pointer as a side effect, because xdotool reports only the window under the pointer.
bool RealDisplay::isWindowAt(QPoint at, quint64 window) const {
    QByteArray output;
    if (!pointAt(at) || !run(QStringLiteral("xdotool"), {"getmouselocation", "--shell"}, &output)) return false;
    quint64 under = 0;
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("WINDOW=")) under = line.mid(7).toULongLong();
    if (under == 0) return false;
    if (under == window) return true;
    QByteArray children;
    // The window may sit inside the window manager's frame, so the frame's children are searched
    // for its id in hexadecimal: 4194311 is looked for as "0x400007 ". The closing space keeps
    // 0x40000 from matching 0x400007.
    return run(QStringLiteral("xwininfo"), {"-children", "-id", QString::number(under)}, &children) &&
           children.contains(QByteArray("0x") + QByteArray::number(window, 16) + ' ');
}

bool RealDisplay::minimize(quint64 window) const {
    return run(QStringLiteral("xdotool"), {"windowminimize", QString::number(window)});
}

// Reads the state the window manager keeps on the window. A failed query also answers false, so
// false alone does not prove that the window is shown.
bool RealDisplay::isMinimized(quint64 window) const {
    QByteArray output;
    return run(QStringLiteral("xprop"), {"-id", QString::number(window), "WM_STATE"}, &output) &&
           output.contains("window state: Iconic");
}

// X calls a window viewable only when it and all its ancestors are mapped, so one inside an
// unmapped frame does not count.
bool RealDisplay::isViewable(quint64 window) const {
    QByteArray output;
    return run(QStringLiteral("xwininfo"), {"-id", QString::number(window)}, &output) &&
           output.contains("Map State: IsViewable");
}

QImage RealDisplay::captureDrawn(quint64 window, int timeoutMs) const {
    QImage image;
    const auto drawn = [&] {
        // The whole screen (0) has no mapping to wait for.
        if (window && !isViewable(window)) return false;
        image = capture(window);
        if (image.isNull()) return false;
        // One pixel unlike the first is enough. A window that is meant to be a single colour
        // therefore uses up the whole timeout and gives a null image.
        const QRgb first = image.pixel(0, 0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != first) return true;
        return false;
    };
    return waitFor(drawn, timeoutMs) ? image : QImage();
}

// xwd's dump: a header of big-endian 32-bit fields, the window name, the colour map, then the
// pixels in rows of bytes_per_line.
QImage RealDisplay::capture(quint64 window) const {
    QByteArray dump;
    const QStringList target = window ? QStringList{"-id", QString::number(window)} : QStringList{"-root"};
    // The last field read below is 21, which ends at byte 88, so this length covers them all.
    if (!run(QStringLiteral("xwd"), QStringList{"-silent"} + target, &dump) || dump.size() < 100) return {};
    const auto field = [&](int index) { return qFromBigEndian<quint32>(dump.constData() + 4 * index); };
    const quint32 headerSize = field(0), byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    const quint32 colours = field(19), width = field(20), height = field(21);
    // The header size includes the window name, and each colour entry takes 12 bytes: a header of
    // 104 with 256 colours puts the pixels at 104 + 3072 = 3176.
    const qsizetype pixels = qsizetype(headerSize) + qsizetype(colours) * 12;
    // A dump cut short gives a null image instead of a read past its end.
    if (bitsPerPixel != 32 || dump.size() < pixels + qsizetype(bytesPerLine) * height) return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        // Steps by bytesPerLine, not by 4 * width, since rows may be padded.
        const char* row = dump.constData() + pixels + qsizetype(y) * bytesPerLine;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            // The header is big-endian, but the pixels come in the byte order it names, 0 being
            // little-endian.
            const quint32 value = byteOrder == 0 ? qFromLittleEndian<quint32>(row + 4 * x) : qFromBigEndian<quint32>(row + 4 * x);
            // The top byte carries no colour at this depth, and Format_RGB32 wants it to be 0xff:
            // 0x00336699 becomes 0xff336699.
            out[x] = 0xff000000u | (value & 0xffffffu);
        }
    }
    return image;
}

}  // namespace kestrune::test
