#include "ui/common/Symbols.h"

#include "core/Color.h"

#include <QApplication>
#include <QHash>
#include <QPalette>
#include <QStyle>

namespace kestrune {

namespace {

struct SymbolIcon {
    const char* themeName;
    QStyle::StandardPixmap fallback;
};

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
        {"video.fill", {"video-x-generic", QStyle::SP_MediaPlay}},
        {"video", {"video-x-generic", QStyle::SP_MediaPlay}},
        {"photo", {"image-x-generic", QStyle::SP_FileIcon}},
        {"film", {"video-x-generic", QStyle::SP_MediaPlay}},
        {"questionmark", {"dialog-question", QStyle::SP_MessageBoxQuestion}},
        {"folder", {"folder", QStyle::SP_DirIcon}},
        {"folder.fill", {"folder", QStyle::SP_DirIcon}},
        {"arrow.right", {"go-next", QStyle::SP_ArrowRight}},
        {"arrow.right.doc.on.clipboard", {"document-send", QStyle::SP_FileDialogToParent}},
        {"trash", {"user-trash", QStyle::SP_TrashIcon}},
        {"exclamationmark.triangle.fill", {"dialog-warning", QStyle::SP_MessageBoxWarning}},
    };
    return table;
}

QColor fromColor(const Color& color) { return QColor::fromRgbF(color.red, color.green, color.blue, color.opacity); }

}  // namespace

QIcon Symbols::icon(const QString& name) {
    const auto it = symbolTable().constFind(name);
    if (it == symbolTable().cend()) return {};
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(it->themeName));
    if (!themed.isNull()) return themed;
    return QApplication::style()->standardIcon(it->fallback);
}

QPixmap Symbols::pixmap(const QString& name, int size) { return icon(name).pixmap(size, size); }

namespace palette {
QColor brandBurntPeach() { return fromColor(Color::brandBurntPeach()); }
QColor accent() { return QApplication::palette().color(QPalette::Highlight); }
QColor secondaryText() { return QApplication::palette().color(QPalette::PlaceholderText); }
QColor controlBackground() { return QApplication::palette().color(QPalette::Button); }
}  // namespace palette

}  // namespace kestrune
