/*
 * Shows one folder sync as a row, in a compact or a full layout, and turns clicks into signals.
 * The row holds copies of the sync and its status and changes neither on its own: its owner
 * answers the signals and brings new values through setSync() and setStatus(). Whether the folder
 * exists is looked up separately, at construction, on hover and when the kind of status changes,
 * and is kept for the icon. Deleting first opens a confirmation below the row's line, and only its
 * confirm button leads to deleteConfirmed().
 */
#include "ui/foldersync/FolderSyncRow.h"

#include "ui/common/Labels.h"
#include "ui/common/Retire.h"
#include "ui/common/Switch.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/foldersync/FolderSyncStatusBadge.h"
#include "ui/foldersync/FolderSyncStatusIndicator.h"
#include "ui/foldersync/InlineDeleteConfirmation.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {
const QColor kSyncPurple(0xaf, 0x52, 0xde);

QPushButton* symbolButton(const QString& symbol, const QString& tooltipKey, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setIcon(Symbols::icon(symbol));
    button->setIconSize({12, 12});
    button->setToolTip(uiText(tooltipKey));
    button->setFixedSize(26, 22);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
}  // namespace

// Gives the last component of a path. Trailing slashes are removed first, because
// QFileInfo::fileName() is empty after one: "/Media/Clips/" gives "Clips". Dropping the extension
// cuts at the last dot only, so "Film.v2.prproj" gives "Film.v2". An empty path and "/" both give
// an empty name.
QString pathDisplayName(const QString& path, bool dropExtension) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(u'/')) trimmed.chop(1);
    const QFileInfo info(trimmed);
    return dropExtension ? info.completeBaseName() : info.fileName();
}

FolderSyncRow::FolderSyncRow(const FolderSync& sync, const FolderSyncStatus& status, bool isCompact, QWidget* parent)
    : QWidget(parent), m_sync(sync), m_status(status), m_compact(isCompact) {
    setObjectName(QStringLiteral("FolderSyncRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_line = new QWidget(this);
    m_line->setObjectName(QStringLiteral("rowLine"));
    m_line->setAttribute(Qt::WA_Hover);
    // The filter watches the line and not the whole row, so the hover tint stays off a
    // confirmation opened below it.
    m_line->installEventFilter(this);
    column->addWidget(m_line);

    auto* row = new QHBoxLayout(m_line);
    row->setContentsMargins(4, 8, 4, 8);
    row->setSpacing(isCompact ? 8 : 12);
    m_switch = new Switch(m_line);
    m_switch->setObjectName(QStringLiteral("enableSwitch"));
    // The stored flag decides what the switch shows; a click only asks for the change.
    connect(m_switch, &Switch::clicked, this, [this] {
        // The switch moves for good only when setSync() brings a record with another flag.
        m_switch->setChecked(m_sync.isEnabled);
        emit toggleRequested();
    });
    row->addWidget(m_switch);
    m_icon = new QLabel(m_line);
    m_icon->setFixedWidth(isCompact ? 24 : 32);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(isCompact ? 2 : 4);
    m_name = textLabel({}, isCompact ? 12 : 13, QFont::Medium, m_line);
    texts->addWidget(m_name);
    auto* detail = new QHBoxLayout;
    detail->setSpacing(6);
    // Each layout makes its own status widget: the indicator here, the badge in the other branch.
    // The project label exists only in the full layout, so code shared by both must not touch it.
    if (isCompact) {
        m_arrow = symbolLabel("arrow.right", 8, m_line, withOpacity(palette::secondaryText(), 0.6));
        m_destination = textLabel({}, 10, QFont::Normal, m_line);
        m_indicator = new FolderSyncStatusIndicator(status, m_line);
        detail->addWidget(m_arrow);
        detail->addWidget(m_destination);
        detail->addStretch();
        detail->addWidget(m_indicator);
        texts->addLayout(detail);
    } else {
        detail->addWidget(symbolLabel("film", 10, m_line, palette::secondaryText()));
        m_project = textLabel({}, 11, QFont::Normal, m_line, palette::secondaryText());
        m_arrow = textLabel(uiText(QStringLiteral("→")), 10, QFont::Normal, m_line,
                            withOpacity(palette::secondaryText(), 0.5));
        m_destination = textLabel({}, 11, QFont::Normal, m_line, kSyncPurple);
        detail->addWidget(m_project);
        detail->addWidget(m_arrow);
        detail->addWidget(m_destination);
        detail->addStretch();
        texts->addLayout(detail);
        m_badge = new FolderSyncStatusBadge(status, sync.lastSyncDate, m_line);
        texts->addWidget(m_badge);
    }
    row->addLayout(texts, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(6);
    m_open = symbolButton("folder", QStringLiteral("Open in Finder"), m_line);
    m_force = symbolButton("arrow.triangle.2.circlepath", QStringLiteral("foldersync.force_sync"), m_line);
    m_edit = symbolButton("pencil", QStringLiteral("common.edit"), m_line);
    m_delete = symbolButton("trash", QStringLiteral("common.delete"), m_line);
    for (QPushButton* button : {m_open, m_force, m_edit, m_delete}) actions->addWidget(button);
    row->addLayout(actions);
    connect(m_open, &QPushButton::clicked, this, &FolderSyncRow::openRequested);
    connect(m_force, &QPushButton::clicked, this, &FolderSyncRow::forceSyncRequested);
    connect(m_edit, &QPushButton::clicked, this, &FolderSyncRow::editRequested);
    connect(m_delete, &QPushButton::clicked, this, &FolderSyncRow::openConfirmation);

    // Runs last because showSync() writes to the labels, buttons and badge made above.
    showSync();
    refreshFolderPresence();
}

// Refreshes the texts and the switch without a look at the disk; the folder icon follows at the
// next presence check.
void FolderSyncRow::setSync(const FolderSync& sync) {
    m_sync = sync;
    showSync();
}

void FolderSyncRow::setStatus(const FolderSyncStatus& status) {
    // A sync whose folder went away says so by its status; the icon follows it then.
    const bool kindChanged = status.kind != m_status.kind;
    m_status = status;
    if (kindChanged) refreshFolderPresence();
    if (m_indicator) m_indicator->setStatus(status);
    if (m_badge) m_badge->setStatus(status, m_sync.lastSyncDate);
}

void FolderSyncRow::refreshFolderPresence() {
    m_folderPresent = QFileInfo::exists(m_sync.folderPath);  // anything at the path counts
    showPresence();
}

// Without a bin root the compact layout hides the arrow symbol and writes the folder's name after
// an arrow of its own, such as "→ Clips", in the secondary colour. The full layout hides both
// arrow and destination, leaving just the project.
void FolderSyncRow::showSync() {
    m_switch->setChecked(m_sync.isEnabled);
    m_name->setText(pathDisplayName(m_sync.folderPath));
    setLabelColor(m_name, m_sync.isEnabled ? QColor() : palette::secondaryText());
    m_force->setEnabled(m_sync.isEnabled);
    const bool hasBin = !m_sync.premiereBinRoot.isEmpty();
    if (m_compact) {
        m_arrow->setVisible(hasBin);
        m_destination->setText(hasBin ? m_sync.premiereBinRoot
                                      : uiFormat(QStringLiteral("→ %@"), {pathDisplayName(m_sync.folderPath)}));
        setLabelColor(m_destination, hasBin ? kSyncPurple : palette::secondaryText());
    } else {
        m_project->setText(pathDisplayName(m_sync.projectPath, true));
        m_arrow->setVisible(hasBin);
        m_destination->setVisible(hasBin);
        m_destination->setText(m_sync.premiereBinRoot);
        // The badge also shows the last sync date, which comes with the sync and not with the
        // status, so a new record has to reach it too.
        m_badge->setStatus(m_status, m_sync.lastSyncDate);
    }
}

void FolderSyncRow::showPresence() {
    if (m_folderPresent) setSymbol(m_icon, "folder.fill", m_compact ? 16 : 20, withOpacity(palette::accent(), 0.7));
    else setSymbol(m_icon, "folder.fill.badge.questionmark", m_compact ? 16 : 20, withOpacity(QColor(Qt::red), 0.7));
}

void FolderSyncRow::openConfirmation() {
    // One confirmation at a time: further clicks on the delete button leave the open one as it is.
    if (m_confirmation) return;
    m_confirmation = new InlineDeleteConfirmation(pathDisplayName(m_sync.folderPath), this);
    // The cast holds because the constructor gives the row a QVBoxLayout; the box lands below the
    // line.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_confirmation);
    connect(m_confirmation, &DeleteConfirmationBox::cancelled, this, &FolderSyncRow::closeConfirmation);
    connect(m_confirmation, &DeleteConfirmationBox::confirmed, this, [this] {
        // Closing comes first, since a receiver of deleteConfirmed() may remove this row; nothing
        // touches the row after the emit.
        closeConfirmation();
        emit deleteConfirmed();
    });
}

void FolderSyncRow::closeConfirmation() {
    // This runs inside a signal of the box itself, so the box must not be deleted on the spot.
    // Clearing the pointer lets openConfirmation() make a new one.
    retire(m_confirmation);
    m_confirmation = nullptr;
}

// Tracks hovering over the line and tints it. The filter sees the paint event before the line
// handles it, and child widgets paint later, so the tint lies behind the texts and buttons. Events
// are passed on to the base class and not swallowed, so the line still gets its normal handling.
bool FolderSyncRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_line) {
        if (event->type() == QEvent::Enter) {
            m_hovered = true;
            // Entering the line checks the disk again, so a folder removed or restored meanwhile
            // shows the right icon.
            refreshFolderPresence();
            m_line->update();
        } else if (event->type() == QEvent::Leave) {
            m_hovered = false;
            m_line->update();
        } else if (event->type() == QEvent::Paint && m_hovered) {
            QPainter painter(m_line);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(m_line->rect()), 8, 8);
            painter.fillPath(shape, withOpacity(palette::accent(), 0.05));
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestrune
