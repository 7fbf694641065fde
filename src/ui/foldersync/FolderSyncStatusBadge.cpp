/*
 * Turns a sync's status and last sync date into one painted line: a small mark on the left and a
 * text after it. setStatus stores both values, shows or hides the child spinner and asks for a
 * repaint; text, symbol and colours are worked out from the stored values whenever they are
 * needed, so no derived copy can go stale. The spinner and the painted symbol share the same left
 * slot, and the status kind decides which of them fills it.
 */
#include "ui/foldersync/FolderSyncStatusBadge.h"

#include "ui/common/Labels.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/SystemColors.h"

#include <QPainter>

#include <cmath>

namespace kestrune {

namespace {
constexpr int kIcon = 10;
constexpr int kSpacing = 4;

QFont badgeFont(QFont font) {
    font.setPixelSize(10);
    return font;
}

// Which fields of the status count depends on the step: currentFile is read only for lookingAt,
// bin only for importingInto. A step outside the cases gives an empty text.
QString syncingText(const FolderSyncStatus& status) {
    switch (status.step) {
    case FolderSyncStatus::Step::lookingAt: return status.currentFile;
    case FolderSyncStatus::Step::importing: return uiPlural("foldersync.importing_files", status.fileCount);
    case FolderSyncStatus::Step::importingInto:
        return uiPlural("foldersync.importing_into", status.fileCount, {status.bin});
    }
    return {};
}

QString errorText(FolderSyncStatus::Failure failure) {
    switch (failure) {
    case FolderSyncStatus::Failure::folderUnreadable: return uiText("foldersync.folder_unreadable");
    }
    return {};
}
}  // namespace

FolderSyncStatusBadge::FolderSyncStatusBadge(const FolderSyncStatus& status, std::optional<TimeStamp> lastSyncDate,
                                             QWidget* parent)
    : QWidget(parent), m_spinner(new Spinner(kIcon, this)) {
    setObjectName(QStringLiteral("FolderSyncStatusBadge"));
    setFont(badgeFont(font()));
    // With the width ignored, a layout may make the badge narrower than its text, which paintEvent
    // then cuts. A status with a longer text therefore needs a repaint but no new layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_spinner->move(0, 2);
    setStatus(status, lastSyncDate);
}

void FolderSyncStatusBadge::setStatus(const FolderSyncStatus& status, std::optional<TimeStamp> lastSyncDate) {
    m_status = status;
    m_lastSyncDate = lastSyncDate;
    m_spinner->setVisible(status.kind == FolderSyncStatus::Kind::syncing);
    update();
}

QString FolderSyncStatusBadge::text() const {
    switch (m_status.kind) {
    case FolderSyncStatus::Kind::syncing:
        // Rounded down, so 100% appears only once progress reaches 1: 0.457 gives 45% and 0.999
        // still gives 99%.
        return uiFormat(QStringLiteral("%lld%%"),
                        {Localization::shared().number(static_cast<qint64>(std::floor(m_status.progress * 100)))}) +
               QStringLiteral(" - ") + syncingText(m_status);
    case FolderSyncStatus::Kind::completed:
        return uiFormat("foldersync.files_synced %lld", {Localization::shared().number(m_status.fileCount)});
    case FolderSyncStatus::Kind::error: return errorText(m_status.failure);
    case FolderSyncStatus::Kind::waiting:
        // A count of 0 or 1 falls through to the singular text, which names the file instead of a
        // number.
        if (m_status.fileCount > 1) return uiPlural("foldersync.waiting_for_writers", m_status.fileCount);
        return uiFormat("foldersync.waiting_for_writer %@", {m_status.currentFile});
    case FolderSyncStatus::Kind::idle:
        // Idle covers two situations, told apart by the date: never synced, or synced before.
        // symbolName and symbolColor test the same date, so the three must change together.
        if (!m_lastSyncDate) return uiText("foldersync.waiting");
        return uiFormat("foldersync.last_sync %@", {Localization::shared().relativeDate(*m_lastSyncDate, now())});
    }
    return {};
}

QColor FolderSyncStatusBadge::textColor() const {
    switch (m_status.kind) {
    case FolderSyncStatus::Kind::syncing:
    case FolderSyncStatus::Kind::waiting: return kSystemOrange;
    case FolderSyncStatus::Kind::completed: return kSystemGreen;
    case FolderSyncStatus::Kind::error: return QColor(Qt::red);
    case FolderSyncStatus::Kind::idle: return palette::secondaryText();
    }
    return {};
}

QString FolderSyncStatusBadge::symbolName() const {
    switch (m_status.kind) {
    case FolderSyncStatus::Kind::syncing: return {};
    case FolderSyncStatus::Kind::completed: return QStringLiteral("checkmark.circle.fill");
    case FolderSyncStatus::Kind::error: return QStringLiteral("exclamationmark.triangle.fill");
    case FolderSyncStatus::Kind::waiting: return QStringLiteral("clock");
    case FolderSyncStatus::Kind::idle:
        return m_lastSyncDate ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("clock");
    }
    return {};
}

QColor FolderSyncStatusBadge::symbolColor() const {
    switch (m_status.kind) {
    case FolderSyncStatus::Kind::error: return QColor(Qt::red);
    case FolderSyncStatus::Kind::idle: return m_lastSyncDate ? kSystemGreen : palette::secondaryText();
    case FolderSyncStatus::Kind::waiting: return kSystemOrange;
    default: return kSystemGreen;
    }
}

QSize FolderSyncStatusBadge::sizeHint() const {
    return {kIcon + kSpacing + fontMetrics().horizontalAdvance(text()), std::max(kIcon, fontMetrics().height()) + 2};
}

void FolderSyncStatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int iconTop = (height() - kIcon) / 2;
    // Centred again at each paint because the height is known only after layout: a badge 20 high
    // puts the mark at 5, not at the constructor's 2.
    m_spinner->move(0, iconTop);
    if (m_status.kind != FolderSyncStatus::Kind::syncing) {
        QPixmap icon = Symbols::pixmap(symbolName(), kIcon);
        if (!icon.isNull()) {
            QPainter tint(&icon);
            // SourceIn keeps the symbol's alpha and replaces its colour, so the fill tints the
            // shape and not the square around it. The tint painter ends with this block, before
            // the pixmap is drawn.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(icon.rect(), symbolColor());
        }
        painter.drawPixmap(QRect(0, iconTop, kIcon, kIcon), icon);
    }
    const QRect textBox = rect().adjusted(kIcon + kSpacing, 0, 0, 0);
    painter.setPen(textColor());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
}

}  // namespace kestrune
