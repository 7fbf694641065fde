/*
 * Draws a project's header line and, when asked, a confirmation box beneath it in the same column.
 * Hovering is followed by an event filter on the line alone, so the box below does not count as
 * part of it. Clicks on the toggle are only passed on as a signal; the owner decides and calls
 * setExpanded to turn the chevron. Deleting is also left to the owner, who hears of it through
 * deleteAllConfirmed once the box is confirmed.
 */
#include "ui/foldersync/ProjectGroupHeader.h"

#include "ui/common/Labels.h"
#include "ui/common/Retire.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/foldersync/ProjectDeleteConfirmation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

ProjectGroupHeader::ProjectGroupHeader(const QString& projectName, int syncCount, bool isExpanded, QWidget* parent)
    : QWidget(parent), m_projectName(projectName), m_syncCount(syncCount), m_expanded(isExpanded) {
    setObjectName(QStringLiteral("ProjectGroupHeader"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_line = new QWidget(this);
    m_line->setAttribute(Qt::WA_Hover);
    m_line->installEventFilter(this);
    column->addWidget(m_line);

    auto* row = new QHBoxLayout(m_line);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    m_toggle = new QPushButton(m_line);
    m_toggle->setObjectName(QStringLiteral("groupToggle"));
    m_toggle->setFlat(true);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; }"));
    // The labels are laid out inside the button, so a click on the chevron, symbol, name or count
    // toggles the group.
    auto* label = new QHBoxLayout(m_toggle);
    label->setContentsMargins(0, 0, 0, 0);
    label->setSpacing(8);
    m_chevron = symbolLabel(isExpanded ? "chevron.down" : "chevron.right", 10, m_toggle, palette::secondaryText());
    m_chevron->setFixedWidth(12);
    label->addWidget(m_chevron);
    label->addWidget(symbolLabel("film", 12, m_toggle, palette::accent()));
    label->addWidget(textLabel(projectName, 12, QFont::DemiBold, m_toggle));
    m_count = textLabel({}, 10, QFont::Normal, m_toggle, palette::secondaryText());
    m_count->setObjectName(QStringLiteral("countBadge"));
    // The badge style is appended, since setting it alone would drop the style the label already
    // has. HexArgb keeps the opacity in the colour's name.
    m_count->setStyleSheet(m_count->styleSheet() +
                           QStringLiteral(" background: %1; border-radius: 7px; padding: 2px 6px;")
                               .arg(withOpacity(palette::secondaryText(), 0.15).name(QColor::HexArgb)));
    // Comes after m_count is made, as it writes the count into that label.
    setSyncCount(syncCount);
    label->addWidget(m_count);
    label->addStretch();
    // A push button's size hint comes from its own text and icon, not from a layout inside it, so
    // the height is set by hand.
    m_toggle->setMinimumHeight(18);
    row->addWidget(m_toggle, 1);
    m_deleteAll = new QPushButton(m_line);
    m_deleteAll->setObjectName(QStringLiteral("deleteAllButton"));
    m_deleteAll->setIcon(Symbols::icon("trash"));
    m_deleteAll->setIconSize({10, 10});
    m_deleteAll->setFixedSize(22, 18);
    m_deleteAll->setToolTip(uiText("foldersync.delete_all_for_project"));
    m_deleteAll->setVisible(false);
    row->addWidget(m_deleteAll);

    connect(m_toggle, &QPushButton::clicked, this, &ProjectGroupHeader::toggled);
    connect(m_deleteAll, &QPushButton::clicked, this, &ProjectGroupHeader::openConfirmation);
}

// The number is also kept for the next confirmation; a box already open goes on showing the count
// it was opened with.
void ProjectGroupHeader::setSyncCount(int syncCount) {
    m_syncCount = syncCount;
    m_count->setText(uiFormat("foldersync.folder_count %lld", {Localization::shared().number(syncCount)}));
}

void ProjectGroupHeader::setExpanded(bool expanded) {
    m_expanded = expanded;
    setSymbol(m_chevron, expanded ? "chevron.down" : "chevron.right", 10, palette::secondaryText());
}

void ProjectGroupHeader::openConfirmation() {
    // One box at a time: a second click while it is open does nothing.
    if (m_confirmation) return;
    m_confirmation = new ProjectDeleteConfirmation(m_projectName, m_syncCount, this);
    layout()->addWidget(m_confirmation);
    connect(m_confirmation, &DeleteConfirmationBox::cancelled, this, &ProjectGroupHeader::closeConfirmation);
    connect(m_confirmation, &DeleteConfirmationBox::confirmed, this, [this] {
        // The box is closed before the signal goes out, because a receiver may remove this header
        // in answer to it, and nothing here may be touched after that.
        closeConfirmation();
        emit deleteAllConfirmed();
    });
}

void ProjectGroupHeader::closeConfirmation() {
    retire(m_confirmation);
    // Without this openConfirmation would take the retired box for an open one and never show
    // another.
    m_confirmation = nullptr;
}

bool ProjectGroupHeader::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_line) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            m_hovered = event->type() == QEvent::Enter;
            m_deleteAll->setVisible(m_hovered);
            m_line->update();
        } else if (event->type() == QEvent::Paint && m_hovered) {
            // The filter runs before the line handles its own paint event, so the tint lies
            // beneath the labels. The event is not consumed and goes on as usual.
            QPainter painter(m_line);
            painter.fillRect(m_line->rect(), withOpacity(palette::secondaryText(), 0.08));
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestrune
