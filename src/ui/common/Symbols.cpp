/*
 * Turns symbol names into icons and pixmaps that suit the current look. A name is drawn here with
 * a painter, or mapped to a theme icon with a style icon behind it; pixmaps and glyphs try the
 * drawing first, icons try the table first. On the application's thread the results go through a
 * cache whose key includes the look, so a new palette, theme or style leads to new images. Theme
 * fallbacks are set once, before the first theme lookup. The colour functions at the end cache
 * nothing.
 */
#include "ui/common/Symbols.h"

#include "core/Color.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStandardPaths>
#include <QStyle>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace kestrune {

namespace {

// What a symbol name stands for outside the drawn set: a theme icon name, also tried with
// "-symbolic" added, and the style's icon for when the theme has neither.
struct SymbolIcon {
    const char* themeName;
    QStyle::StandardPixmap fallback;
};

// Built once, on first use. Several symbols may share a theme icon. A name that is also in the
// drawn list, such as "plus" or "chevron.down", uses its entry here only for Symbols::icon();
// pixmap() and glyph() draw it instead.
const QHash<QString, SymbolIcon>& symbolTable() {
    static const QHash<QString, SymbolIcon> table{
        {"arrow.down.circle", {"folder-download", QStyle::SP_ArrowDown}},
        {"arrow.triangle.2.circlepath", {"view-refresh", QStyle::SP_BrowserReload}},
        {"folder.badge.plus", {"folder-new", QStyle::SP_FileDialogNewFolder}},
        {"externaldrive.badge.checkmark", {"drive-removable-media", QStyle::SP_DriveHDIcon}},
        {"externaldrive.badge.plus", {"drive-removable-media", QStyle::SP_DriveHDIcon}},
        {"externaldrive.fill", {"drive-removable-media", QStyle::SP_DriveHDIcon}},
        {"chevron.right", {"go-next", QStyle::SP_ArrowRight}},
        {"checkmark.circle.fill", {"emblem-ok", QStyle::SP_DialogApplyButton}},
        {"tray", {"mail-folder-inbox", QStyle::SP_DirIcon}},
        {"clock.arrow.circlepath", {"document-open-recent", QStyle::SP_BrowserReload}},
        {"play.fill", {"media-playback-start", QStyle::SP_MediaPlay}},
        {"pause.fill", {"media-playback-pause", QStyle::SP_MediaPause}},
        {"music.note", {"audio-x-generic", QStyle::SP_MediaVolume}},
        {"waveform", {"audio-x-generic", QStyle::SP_MediaVolume}},
        {"mic", {"audio-input-microphone", QStyle::SP_MediaVolume}},
        // The queue's rows, tile and pickers.
        {"checkmark", {"object-select", QStyle::SP_DialogApplyButton}},
        {"waveform.badge.plus", {"audio-x-generic", QStyle::SP_MediaVolume}},
        {"mic.fill", {"audio-input-microphone", QStyle::SP_MediaVolume}},
        {"video.fill", {"video-x-generic", QStyle::SP_MediaPlay}},
        {"video", {"video-x-generic", QStyle::SP_MediaPlay}},
        {"photo", {"image-x-generic", QStyle::SP_FileIcon}},
        {"film", {"video-x-generic", QStyle::SP_MediaPlay}},
        {"folder", {"folder", QStyle::SP_DirIcon}},
        {"folder.fill", {"folder", QStyle::SP_DirIcon}},
        {"arrow.right.doc.on.clipboard", {"document-send", QStyle::SP_FileDialogToParent}},
        {"trash", {"user-trash", QStyle::SP_TrashIcon}},
        {"pencil", {"document-edit", QStyle::SP_FileDialogDetailedView}},
        {"exclamationmark.triangle.fill", {"dialog-warning", QStyle::SP_MessageBoxWarning}},
        {"film.fill", {"video-x-generic", QStyle::SP_MediaPlay}},
        {"film.stack.fill", {"video-x-generic", QStyle::SP_MediaPlay}},
        {"doc", {"text-x-generic", QStyle::SP_FileIcon}},
        {"doc.fill", {"text-x-generic", QStyle::SP_FileIcon}},
        {"folder.badge.gearshape", {"folder", QStyle::SP_DirIcon}},
        {"tag", {"tag", QStyle::SP_FileDialogInfoView}},
        {"hourglass", {"content-loading-symbolic", QStyle::SP_BrowserReload}},
        {"arrow.counterclockwise", {"edit-undo", QStyle::SP_BrowserReload}},
        {"xmark.circle.fill", {"window-close", QStyle::SP_DialogCloseButton}},
        {"plus", {"list-add", QStyle::SP_FileDialogNewFolder}},
        {"plus.circle", {"list-add", QStyle::SP_FileDialogNewFolder}},
        {"plus.circle.fill", {"list-add", QStyle::SP_FileDialogNewFolder}},
        {"ellipsis.circle", {"view-more", QStyle::SP_FileDialogDetailedView}},
        {"chevron.down", {"go-down", QStyle::SP_ArrowDown}},
        {"chevron.left", {"go-previous", QStyle::SP_ArrowLeft}},
        {"gear", {"preferences-system", QStyle::SP_FileDialogDetailedView}},
        {"bubble.left.and.text.bubble.right", {"mail-message-new", QStyle::SP_MessageBoxInformation}},
        {"paperplane.fill", {"mail-send", QStyle::SP_ArrowForward}},
        {"lightbulb.fill", {"dialog-information", QStyle::SP_MessageBoxInformation}},
        // The card-offload wizard.
        {"doc.text", {"text-x-generic", QStyle::SP_FileIcon}},
        {"calendar", {"x-office-calendar", QStyle::SP_FileDialogDetailedView}},
        {"calendar.badge.clock", {"x-office-calendar", QStyle::SP_FileDialogDetailedView}},
        {"pause.circle.fill", {"media-playback-pause", QStyle::SP_MediaPause}},
        // The card configuration steps.
        {"gearshape", {"preferences-system", QStyle::SP_FileDialogDetailedView}},
        {"airplane", {"airplane-mode", QStyle::SP_ArrowUp}},
        {"camera.fill", {"camera-photo", QStyle::SP_DesktopIcon}},
        {"internaldrive", {"drive-harddisk", QStyle::SP_DriveHDIcon}},
        {"chevron.up.chevron.down", {"pan-up-down", QStyle::SP_ToolBarVerticalExtensionButton}},
        {"eye", {"view-reveal", QStyle::SP_FileDialogContentsView}},
        {"info.circle.fill", {"dialog-information", QStyle::SP_MessageBoxInformation}},
        {"doc.on.doc", {"edit-copy", QStyle::SP_FileIcon}},
        {"doc.on.doc.fill", {"edit-copy", QStyle::SP_FileIcon}},
        // The first-run wizard.
        {"arrow.down.doc.fill", {"document-save", QStyle::SP_ArrowDown}},
        {"folder.fill.badge.plus", {"folder-new", QStyle::SP_FileDialogNewFolder}},
        {"music.note.list", {"audio-x-generic", QStyle::SP_MediaVolume}},
        {"speaker.wave.3.fill", {"audio-volume-high", QStyle::SP_MediaVolume}},
        {"desktopcomputer", {"computer", QStyle::SP_ComputerIcon}},
        {"arrow.down.circle.fill", {"go-down", QStyle::SP_ArrowDown}},
        {"arrow.clockwise", {"view-refresh", QStyle::SP_BrowserReload}},
        {"doc.text.fill", {"text-x-generic", QStyle::SP_FileIcon}},
    };
    return table;
}

// Clears a bold question mark out of what is drawn, so that a tint leaves the mark clear.
void cutOutQuestionMark(QPainter& painter, const QRectF& area, int pixelSize) {
    // The painter is left in Clear mode with this pen and font, so the mark has to be the last
    // thing drawn.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::black);  // text is drawn with the pen; any opaque one clears
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(area, Qt::AlignCenter, QStringLiteral("?"));
}

// Symbols no icon theme or style draws well enough, drawn as simple strokes.
QPixmap drawnSymbol(const QString& name, int size) {
    // Arrows too: the themes' "go-next" is a chevron.
    static const QStringList drawn{"plus",
                                   "arrow.right",
                                   "arrow.right.circle.fill",
                                   "chevron.left",
                                   "chevron.down",
                                   "ellipsis.circle",
                                   "clock",
                                   "folder.badge.questionmark",
                                   "folder.fill.badge.questionmark",
                                   "questionmark",
                                   "questionmark.circle",
                                   "questionmark.circle.fill",
                                   "star",
                                   "star.fill",
                                   "magnifyingglass",
                                   "xmark",
                                   "xmark.circle",
                                   "checkmark.shield.fill",
                                   "exclamationmark.shield.fill",
                                   "eject.fill",
                                   "gauge.with.dots.needle.33percent",
                                   "arrow.up.arrow.down",
                                   "textformat.abc",
                                   "circle",
                                   "globe",
                                   "browser.chromium",
                                   "browser.firefox",
                                   "ladybug.fill"};
    // A null pixmap tells the callers to look in the theme instead. A new drawn symbol needs both
    // a list entry and a branch below: listed without a branch, it would come out as a blank
    // pixmap that is not null, and no fallback would be tried.
    if (!drawn.contains(name)) return {};
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Size 16 at a ratio of 2 makes a pixmap of 32 by 32 device pixels. Once the ratio is set, the
    // painter works in logical units, so the shapes below still span 0 to 16.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = QApplication::palette().color(QPalette::WindowText);
    const qreal s = size;
    // A ninth of the size, but at least 1.5 so that small symbols stay legible: 16 gives about
    // 1.8, while 12 would give 1.3 and is raised.
    painter.setPen(QPen(ink, std::max(1.5, s / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Coordinates are fractions of the size, with y growing downwards. The order of the branches
    // matters where a test takes a prefix or suffix: "questionmark.circle.fill" must be met before
    // the branch for names starting with "questionmark".
    if (name == "plus") {
        painter.drawLine(QPointF(s / 2, s * 0.2), QPointF(s / 2, s * 0.8));
        painter.drawLine(QPointF(s * 0.2, s / 2), QPointF(s * 0.8, s / 2));
    } else if (name == "chevron.left") {
        painter.drawPolyline(QPolygonF{{s * 0.62, s * 0.2}, {s * 0.35, s * 0.5}, {s * 0.62, s * 0.8}});
    } else if (name == "chevron.down") {
        painter.drawPolyline(QPolygonF{{s * 0.2, s * 0.38}, {s * 0.5, s * 0.65}, {s * 0.8, s * 0.38}});
    } else if (name == "arrow.right") {
        painter.drawLine(QPointF(s * 0.14, s / 2), QPointF(s * 0.84, s / 2));
        painter.drawPolyline(QPolygonF{{s * 0.56, s * 0.24}, {s * 0.84, s / 2}, {s * 0.56, s * 0.76}});
    } else if (name == "arrow.right.circle.fill") {
        // A disc with the arrow cut out, so that a tint leaves the arrow clear.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        // Clear mode ignores the colour but still needs a pen to give the strokes their width; the
        // disc was drawn with none.
        painter.setPen(QPen(Qt::black, std::max(1.5, s / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(QPointF(s * 0.27, s / 2), QPointF(s * 0.72, s / 2));
        painter.drawPolyline(QPolygonF{{s * 0.52, s * 0.31}, {s * 0.72, s / 2}, {s * 0.52, s * 0.69}});
    } else if (name == "ellipsis.circle") {
        painter.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        // Set after the ring is drawn, or the ring would be filled too.
        painter.setBrush(ink);
        // The ring's pen also outlines the dots and gives them most of their size: at 16, a
        // diameter of 0.96 plus a pen of 1.8 is about 2.7.
        for (const qreal x : {0.3, 0.5, 0.7}) painter.drawEllipse(QPointF(s * x, s / 2), s * 0.03, s * 0.03);
    } else if (name.endsWith("badge.questionmark")) {
        // A folder with a question mark cut out of it, so that a tint leaves the mark clear.
        QPainterPath folder;
        // Clockwise from the tab's top left corner; the tab slopes down to the body's top edge at
        // 0.3.
        folder.moveTo(s * 0.06, s * 0.22);
        folder.lineTo(s * 0.38, s * 0.22);
        folder.lineTo(s * 0.46, s * 0.3);
        folder.lineTo(s * 0.94, s * 0.3);
        folder.lineTo(s * 0.94, s * 0.84);
        folder.lineTo(s * 0.06, s * 0.84);
        folder.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.fillPath(folder, ink);
        // The area is the body below the tab, from 0.3 to 0.84 of the height, so the mark is
        // centred there and not on the whole symbol. At 16 the font is int(8.32) = 8 pixels; at 12
        // the minimum of 7 applies.
        cutOutQuestionMark(painter, QRectF(0, s * 0.3, s, s * 0.54), std::max(7, int(s * 0.52)));
    } else if (name == "circle") {
        painter.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
    } else if (name == "clock") {
        painter.drawEllipse(QRectF(s * 0.1, s * 0.1, s * 0.8, s * 0.8));
        // One line through the centre makes both hands: up to twelve, and down to the right.
        painter.drawPolyline(QPolygonF{{s * 0.5, s * 0.25}, {s * 0.5, s * 0.5}, {s * 0.68, s * 0.6}});
    } else if (name == "questionmark.circle.fill") {
        // A disc with the question mark cut out, so that a tint leaves the mark clear; the themes'
        // question icon is a diamond that reads as a broken character at this size.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92));
        cutOutQuestionMark(painter, QRectF(0, 0, s, s), std::max(7, int(s * 0.7)));
    } else if (name.startsWith("questionmark") || name == "textformat.abc") {
        // The themes' question icon is a diamond that reads as a broken character at row size.
        const bool circle = name == "questionmark.circle";
        // Three names get here: the bare mark, the ringed mark and "textformat.abc", which shares
        // the text drawing but shows letters.
        const bool mark = name != "textformat.abc";
        if (circle) painter.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        QFont font = painter.font();
        // The text shrinks to fit its surroundings: at 16 the ringed mark is 9 pixels, the bare
        // one 14 and the three letters 8.
        font.setPixelSize(std::max(6, int(s * (circle ? 0.62 : mark ? 0.9 : 0.5))));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, mark ? QStringLiteral("?") : QStringLiteral("abc"));
    } else if (name.startsWith("star")) {
        QPolygonF star;
        // Ten corners, 36 degrees apart, starting straight up: even ones are the points at radius
        // 0.46, odd ones the notches at 0.2.
        for (int i = 0; i < 10; ++i) {
            const qreal radius = (i % 2 == 0 ? 0.46 : 0.2) * s;
            const qreal angle = -M_PI / 2 + i * M_PI / 5;
            // The centre lies a little low, at 0.53, because a star reaches further up than down:
            // its top is at 0.07 and its lower points at about 0.53 + 0.37 = 0.90, which leaves
            // similar margins.
            star << QPointF(s / 2 + radius * std::cos(angle), s * 0.53 + radius * std::sin(angle));
        }
        painter.setPen(QPen(ink, std::max(1.0, s / 12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // Without a brush the inside stays transparent and only the outline shows.
        if (name == "star.fill") painter.setBrush(ink);
        painter.drawPolygon(star);
    } else if (name == "magnifyingglass") {
        painter.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.55, s * 0.55));
        // The handle starts on the rim: the lens has its centre at 0.395 and a radius of 0.275, so
        // its lower right edge is near 0.59.
        painter.drawLine(QPointF(s * 0.6, s * 0.6), QPointF(s * 0.88, s * 0.88));
    } else if (name == "xmark" || name == "xmark.circle") {
        // The cross shrinks inside the ring, to 0.33 to 0.67, so that its ends stay clear of the
        // line.
        const qreal inset = name == "xmark" ? 0.2 : 0.33;
        if (name == "xmark.circle") painter.drawEllipse(QRectF(s * 0.08, s * 0.08, s * 0.84, s * 0.84));
        painter.drawLine(QPointF(s * inset, s * inset), QPointF(s * (1 - inset), s * (1 - inset)));
        painter.drawLine(QPointF(s * (1 - inset), s * inset), QPointF(s * inset, s * (1 - inset)));
    } else if (name.endsWith("shield.fill")) {
        // A filled shield with its mark cut out, so that a tint leaves the mark clear.
        QPainterPath shield;
        shield.moveTo(s * 0.5, s * 0.04);
        shield.lineTo(s * 0.88, s * 0.18);
        // Two mirrored curves run from the right shoulder down to the tip at 0.96 and back up to
        // the left shoulder.
        shield.cubicTo(s * 0.88, s * 0.6, s * 0.72, s * 0.82, s * 0.5, s * 0.96);
        shield.cubicTo(s * 0.28, s * 0.82, s * 0.12, s * 0.6, s * 0.12, s * 0.18);
        shield.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.fillPath(shield, ink);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, std::max(1.5, s / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (name.startsWith("checkmark"))
            painter.drawPolyline(QPolygonF{{s * 0.33, s * 0.5}, {s * 0.46, s * 0.63}, {s * 0.68, s * 0.38}});
        else {
            painter.drawLine(QPointF(s * 0.5, s * 0.28), QPointF(s * 0.5, s * 0.58));
            // A point takes the pen's width and round cap, so it shows as the dot of the
            // exclamation mark.
            painter.drawPoint(QPointF(s * 0.5, s * 0.72));
        }
    } else if (name == "eject.fill") {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawPolygon(QPolygonF{{s * 0.5, s * 0.15}, {s * 0.88, s * 0.58}, {s * 0.12, s * 0.58}});
        painter.drawRect(QRectF(s * 0.12, s * 0.7, s * 0.76, s * 0.13));
    } else if (name == "gauge.with.dots.needle.33percent") {
        // The upper half of a circle. Its box runs from 0.16 to 1.0, so the centre is at 0.58,
        // where the needle starts.
        painter.drawArc(QRectF(s * 0.08, s * 0.16, s * 0.84, s * 0.84), 0, 180 * 16);
        painter.drawLine(QPointF(s * 0.5, s * 0.58), QPointF(s * 0.3, s * 0.38));
    } else if (name == "globe") {
        const QRectF ball(s * 0.1, s * 0.1, s * 0.8, s * 0.8);
        painter.setPen(QPen(ink, std::max(1.0, s / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawEllipse(ball);
        // The narrow ellipse and the upright line are meridians; the level line is the equator.
        painter.drawEllipse(QRectF(s * 0.32, s * 0.1, s * 0.36, s * 0.8));
        painter.drawLine(QPointF(s * 0.1, s * 0.5), QPointF(s * 0.9, s * 0.5));
        painter.drawLine(QPointF(s * 0.5, s * 0.1), QPointF(s * 0.5, s * 0.9));
        // The lower part of an ellipse in the northern half, and below it the upper part of one in
        // the southern half, so both parallels bend towards the equator.
        painter.drawArc(QRectF(s * 0.16, s * 0.06, s * 0.68, s * 0.34), 200 * 16, 140 * 16);
        painter.drawArc(QRectF(s * 0.16, s * 0.6, s * 0.68, s * 0.34), 20 * 16, 140 * 16);
    } else if (name == "browser.chromium") {
        // The Chromium family's round mark: three coloured thirds around a blue centre.
        const QRectF ball(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
        painter.setPen(Qt::NoPen);
        const QColor thirds[] = {QColor(0xDB, 0x44, 0x37), QColor(0xF4, 0xB4, 0x00), QColor(0x0F, 0x9D, 0x58)};
        for (int i = 0; i < 3; ++i) {
            painter.setBrush(thirds[i]);
            // The pies start at 30, -90 and -210 degrees and run 120 counterclockwise: the first
            // covers the top, the second the lower right and the third the lower left, closing the
            // circle.
            painter.drawPie(ball, (30 - i * 120) * 16, 120 * 16);
        }
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(s / 2, s / 2), s * 0.22, s * 0.22);
        painter.setBrush(QColor(0x42, 0x85, 0xF4));
        // Smaller than the white disc under it, which leaves a white ring 0.05 of the size wide.
        painter.drawEllipse(QPointF(s / 2, s / 2), s * 0.17, s * 0.17);
    } else if (name == "browser.firefox") {
        // Firefox's mark, simplified: a violet globe wrapped by an orange tail.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x75, 0x42, 0xE5));
        painter.drawEllipse(QPointF(s * 0.52, s * 0.5), s * 0.3, s * 0.3);
        painter.setPen(QPen(QColor(0xFF, 0x71, 0x39), s * 0.16, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // From 70 degrees counterclockwise to 320, leaving the globe uncovered on the right.
        painter.drawArc(QRectF(s * 0.14, s * 0.14, s * 0.72, s * 0.72), 70 * 16, 250 * 16);
        painter.setPen(QPen(QColor(0xFF, 0xB0, 0x3B), s * 0.1, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(QRectF(s * 0.2, s * 0.08, s * 0.5, s * 0.5), 100 * 16, 80 * 16);
    } else if (name == "ladybug.fill") {
        // A beetle seen from above: head, shell split down the middle, spots cut out.
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QPointF(s * 0.5, s * 0.2), s * 0.14, s * 0.12);
        painter.drawEllipse(QRectF(s * 0.2, s * 0.26, s * 0.6, s * 0.66));
        // Head and shell must be complete by now: from here on, drawing only erases.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, std::max(1.0, s / 16)));
        painter.drawLine(QPointF(s * 0.5, s * 0.3), QPointF(s * 0.5, s * 0.92));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (const QPointF& spot : {QPointF(0.37, 0.48), QPointF(0.63, 0.48), QPointF(0.36, 0.7), QPointF(0.64, 0.7)})
            painter.drawEllipse(QPointF(s * spot.x(), s * spot.y()), s * 0.055, s * 0.055);
    } else if (name == "arrow.up.arrow.down") {
        painter.drawLine(QPointF(s * 0.32, s * 0.15), QPointF(s * 0.32, s * 0.85));
        painter.drawPolyline(QPolygonF{{s * 0.15, s * 0.32}, {s * 0.32, s * 0.15}, {s * 0.49, s * 0.32}});
        painter.drawLine(QPointF(s * 0.68, s * 0.15), QPointF(s * 0.68, s * 0.85));
        painter.drawPolyline(QPolygonF{{s * 0.51, s * 0.68}, {s * 0.68, s * 0.85}, {s * 0.85, s * 0.68}});
    }
    return pixmap;
}

// The components are passed on as fractions, 1.0 being full, with opacity as alpha.
QColor fromColor(const Color& color) { return QColor::fromRgbF(color.red, color.green, color.blue, color.opacity); }

// Has to run before a theme icon is looked up. The work sits in the initialiser of a static, so it
// is done once and later calls cost next to nothing.
void prepareTheme() {
    // Without a desktop theme (a bare session, the offscreen platform) the common freedesktop
    // theme still gives real symbols where it is installed.
    static const bool fallbackSet = [] {
        // A fallback theme other than "hicolor" is kept as it is.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == u"hicolor")
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        // Such platforms name no theme and no theme folders, and then no theme icon is looked up.
        if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("Adwaita"));
        // Only folders that exist and are not listed yet are added, at the end, so the paths
        // already there keep their precedence.
        QStringList paths = QIcon::themeSearchPaths();
        const QStringList dataFolders =
            QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
        for (const QString& folder : dataFolders)
            if (const QString icons = folder + QStringLiteral("/icons"); !paths.contains(icons) && QFileInfo(icons).isDir())
                paths.append(icons);
        QIcon::setThemeSearchPaths(paths);
        return true;
    }();
    Q_UNUSED(fallbackSet);
}

// Tries in turn the theme's symbolic icon, its ordinary one and the style's. A name missing from
// the table is drawn if it can be, and otherwise gives a null icon.
QIcon themedIcon(const QString& name) {
    prepareTheme();
    const auto it = symbolTable().constFind(name);
    if (it == symbolTable().cend()) {
        // Drawn at one size, 32: an icon made from a pixmap scales down for smaller requests but
        // not up for larger ones.
        const QPixmap drawn = drawnSymbol(name, 32);
        return drawn.isNull() ? QIcon() : QIcon(drawn);
    }
    // One-colour glyphs, as the design's symbols are, where the theme draws them.
    const QString symbolic = QString::fromLatin1(it->themeName) + QStringLiteral("-symbolic");
    if (QIcon::hasThemeIcon(symbolic)) return QIcon::fromTheme(symbolic);
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(it->themeName));
    if (!themed.isNull()) return themed;
    return QApplication::style()->standardIcon(it->fallback);
}

// Finding an icon reads and decodes image files, and a list of rows asks for the same few over
// and over. Kept per look (palette ink, theme, style), on the thread that owns the widgets.
template <typename Value, typename Make>
Value remembered(const QString& name, int size, Make make) {
    // The cache has no lock, so other threads bypass it and make the value each time, as does a
    // call made without an application.
    if (!qApp || QThread::currentThread() != qApp->thread()) return make();
    // Each Value type has a cache of its own, so an icon and a pixmap cannot meet under one key.
    static auto* cache = new QHash<QString, Value>;  // never freed: pixmaps must not outlive the application
    // A key begins like "trash|16|4278190080|Adwaita|", the long number being opaque black ink.
    // Entries for an earlier look stay in the cache and are found again if that look returns.
    const QString key = name + u'|' + QString::number(size) + u'|' +
                        QString::number(QApplication::palette().color(QPalette::WindowText).rgba()) + u'|' +
                        QIcon::themeName() + u'|' + QString::number(quintptr(QApplication::style())) + u'|' +
                        QString::number(qApp->devicePixelRatio());
    if (const auto it = cache->constFind(key); it != cache->cend()) return *it;
    // make() may come back here and insert into this same cache, as glyph() does through pixmap(),
    // so no iterator is held across the call. Null results are kept too, which spares repeated
    // searches for an unknown name.
    const Value value = make();
    cache->insert(key, value);
    return value;
}

}  // namespace

QIcon Symbols::icon(const QString& name) {
    // An icon has no single size, so 0 stands in the key.
    return remembered<QIcon>(name, 0, [&] { return themedIcon(name); });
}

QPixmap Symbols::pixmap(const QString& name, int size) {
    return remembered<QPixmap>(name, size, [&] {
        // Drawn at the size asked for, which is sharper than scaling the 32-pixel drawing that
        // icon() may hold.
        const QPixmap drawn = drawnSymbol(name, size);
        return drawn.isNull() ? icon(name).pixmap(size, size) : drawn;
    });
}

QPixmap Symbols::glyph(const QString& name, int size) {
    // Shares the pixmap cache with pixmap(); the suffix keeps a symbolic glyph from being returned
    // for the plain picture of the same name and size.
    return remembered<QPixmap>(name + QStringLiteral("#glyph"), size, [&] {
        const QPixmap drawn = drawnSymbol(name, size);
        if (!drawn.isNull()) return drawn;
        // Needed because the lookup below goes to the theme directly, not through themedIcon().
        prepareTheme();
        // A full-colour icon tinted becomes a solid blob; its symbolic twin keeps its lines.
        if (const auto it = symbolTable().constFind(name); it != symbolTable().cend()) {
            const QString symbolic = QString::fromLatin1(it->themeName) + QStringLiteral("-symbolic");
            if (QIcon::hasThemeIcon(symbolic)) return QIcon::fromTheme(symbolic).pixmap(size, size);
        }
        // Reached when there is neither a drawing nor a symbolic icon: gives the ordinary theme or
        // style picture, or a null pixmap for a name in neither set.
        return pixmap(name, size);
    });
}

namespace palette {
QColor brandBurntPeach() { return fromColor(Color::brandBurntPeach()); }
QColor brandSkyBlue() { return fromColor(Color::brandSkyBlue()); }
QColor brandSandyClay() { return fromColor(Color::brandSandyClay()); }
// This and the next four read the application palette at each call. A colour stored by a caller,
// for instance in a style sheet, does not follow a later palette change.
QColor accent() { return QApplication::palette().color(QPalette::Highlight); }
QColor primaryText() { return QApplication::palette().color(QPalette::WindowText); }
QColor secondaryText() { return QApplication::palette().color(QPalette::PlaceholderText); }
QColor controlBackground() { return QApplication::palette().color(QPalette::Button); }
QColor windowBackground() { return QApplication::palette().color(QPalette::Window); }
// These three are fixed and stay the same in light and dark palettes.
QColor green() { return QColor(0x34, 0xC7, 0x59); }
QColor orange() { return QColor(0xFF, 0x95, 0x00); }
QColor red() { return QColor(0xFF, 0x3B, 0x30); }
}  // namespace palette

}  // namespace kestrune
