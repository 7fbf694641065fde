/*
 * Shows one history record as a line and lets the user file the item again from a panel beneath
 * it. Pointer movement reaches setHovered through an event filter, and refreshLine redraws the
 * line from the record and the state flags, so it has to run after a change to what it draws. The
 * panel is built at its first opening, and its widget pointers are null until then. A move runs
 * from the go button through performMove to the file processor, whose result updates the row's own
 * copy of the record and ends in moveFinished.
 */
#include "ui/queue/HistoryItemRow.h"

#include "app/AppState.h"
#include "core/Localization.h"
#include "intake/FileProcessor.h"
#include "platform/FileManager.h"
#include "platform/Workspace.h"
#include "ui/common/AssetTypeText.h"
#include "ui/common/Symbols.h"
#include "ui/common/ProjectLabels.h"
#include "ui/common/Text.h"
#include "ui/common/Transitions.h"
#include "ui/queue/HistoryStatusBadge.h"

#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// The order here is the order in the type menu, and the first entry is the fallback for a record
// whose type is not listed.
constexpr AssetType kOfferedTypes[] = {AssetType::music,         AssetType::sfx,     AssetType::vo,
                                       AssetType::footage,       AssetType::motionGraphic, AssetType::graphic,
                                       AssetType::stockFootage};

// The default colour is an invalid QColor, which leaves the label with its inherited text colour.
QLabel* historyLabel(QWidget* parent, int pixelSize, const QColor& colour = {}, int weight = 400) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    if (colour.isValid()) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    }
    return label;
}

QToolButton* historyIconButton(const QString& symbol, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(Symbols::icon(symbol));
    button->setIconSize(QSize(13, 13));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

HistoryItemRow::HistoryItemRow(const HistoryItem& record, AppState* appState, QWidget* parent)
    : QWidget(parent), m_record(record), m_appState(appState) {
    // As tall as its content: a long list scrolls rather than squeezing its rows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // buildLine only creates the widgets; the texts, icons and visibility that depend on state
    // come from refreshLine, which dereferences those widgets and so has to run after it.
    buildLine();
    m_column->addWidget(m_line);
    refreshLine();
}

void HistoryItemRow::buildLine() {
    m_line = new QWidget(this);
    m_line->setObjectName(QStringLiteral("historyRecordLine"));
    // Makes Qt send hover events to the line, which eventFilter listens for.
    m_line->setAttribute(Qt::WA_Hover);
    // Without this the palette's Window colour, which refreshLine uses for the hover tint, would
    // not be painted.
    m_line->setAutoFillBackground(true);
    m_line->installEventFilter(this);
    auto* row = new QHBoxLayout(m_line);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);

    m_typeIcon = new QLabel(m_line);
    m_typeIcon->setFixedWidth(24);
    m_typeIcon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_typeIcon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    m_folderIcon = new QLabel(m_line);
    m_folderIcon->setPixmap(Symbols::pixmap(QStringLiteral("folder.fill"), 10));
    first->addWidget(m_folderIcon);
    m_name = historyLabel(m_line, 12, {}, 500);
    m_name->setMinimumWidth(40);
    first->addWidget(m_name, 1);
    texts->addLayout(first);
    m_details = historyLabel(m_line, 10);
    // The details mix several colours in one label through HTML spans, so text put into them has
    // to be escaped.
    m_details->setTextFormat(Qt::RichText);
    texts->addWidget(m_details);
    // Filed, but its download could not be removed: said, as nothing else shows the second copy.
    if (m_record.sourceStayed) {
        auto* stayed = historyLabel(m_line, 10, palette::orange());
        stayed->setObjectName(QStringLiteral("sourceStayedLabel"));
        stayed->setText(uiText("status.completed.source_stayed"));
        stayed->setWordWrap(true);
        texts->addWidget(stayed);
    }
    row->addLayout(texts, 1);

    m_moveButton = historyIconButton(QStringLiteral("arrow.right.doc.on.clipboard"), uiText("history.move"), m_line);
    m_revealButton = historyIconButton(QStringLiteral("folder"), uiText("history.open_in_finder"), m_line);
    // The same button opens and closes the panel, by asking for the opposite of the current state.
    connect(m_moveButton, &QToolButton::clicked, this, [this] { setShowingMovePicker(!m_showingMovePicker); });
    connect(m_revealButton, &QToolButton::clicked, this, &HistoryItemRow::openInFinder);
    row->addWidget(m_moveButton);
    row->addWidget(m_revealButton);

    auto* trailing = new QVBoxLayout;
    trailing->setSpacing(3);
    // The badge, the check mark and the label share this corner, and refreshLine decides which is
    // visible: the badge gives way once a move has succeeded or found the item already in place.
    m_badge = new HistoryStatusBadge(m_record.status, m_line);
    m_check = new QLabel(m_line);
    m_check->setPixmap(Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), 10));
    m_alreadyThereLabel = historyLabel(m_line, 10, statusColor(ItemStatus::completed));
    m_alreadyThereLabel->setText(uiText("history.move.already_there"));
    trailing->addWidget(m_badge, 0, Qt::AlignRight);
    trailing->addWidget(m_check, 0, Qt::AlignRight);
    trailing->addWidget(m_alreadyThereLabel, 0, Qt::AlignRight);
    auto* time = historyLabel(m_line, 10, palette::secondaryText());
    // The timestamp is in seconds and Qt wants milliseconds, so 1000.5 becomes 1000500.
    // Multiplying before the cast keeps the fraction of a second.
    time->setText(Localization::shared().locale().toString(
        QDateTime::fromMSecsSinceEpoch(qint64(m_record.timestamp * 1000)).time(), QLocale::ShortFormat));
    trailing->addWidget(time, 0, Qt::AlignRight);
    row->addLayout(trailing);
}

void HistoryItemRow::buildPanel() {
    // Made when first opened: a day of rows opens without five hundred pairs of menus.
    if (m_panel) return;
    m_panel = new QWidget(this);
    m_panel->hide();
    m_column->addWidget(m_panel);
    m_panel->setObjectName(QStringLiteral("historyMovePanel"));
    auto* column = new QVBoxLayout(m_panel);
    column->setContentsMargins(12, 0, 12, 8);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_projectMenu = new QComboBox(m_panel);
    // Sized by a minimum of eight characters instead of by its entries, so a long project name
    // cannot widen the row.
    m_projectMenu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_projectMenu->setMinimumContentsLength(8);
    row->addWidget(m_projectMenu, 1);
    m_typeMenu = new QComboBox(m_panel);
    // As wide as its longest type name in the interface language, so that none is cut.
    m_typeMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (AssetType type : kOfferedTypes) m_typeMenu->addItem(displayName(type), int(type));
    // Starts at the record's own type, so that choosing only another project keeps it.
    const int own = m_typeMenu->findData(int(m_record.assetType));
    // findData gives -1 for a type that is not offered, and the menu then starts at index 0,
    // music.
    m_typeMenu->setCurrentIndex(own >= 0 ? own : 0);
    row->addWidget(m_typeMenu);
    m_goButton = new QPushButton(Symbols::icon(QStringLiteral("arrow.right")), QString(), m_panel);
    m_goButton->setDefault(true);
    row->addWidget(m_goButton);
    column->addLayout(row);
    m_errorLabel = historyLabel(m_panel, 10, statusColor(ItemStatus::failed));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->hide();
    column->addWidget(m_errorLabel);

    // Has to follow the creation of the go button, because refreshProjects ends in setBusy, which
    // sets that button's state.
    refreshProjects();
    if (m_appState) connect(m_appState, &AppState::recentProjectsChanged, this, &HistoryItemRow::refreshProjects);
    // Passes the current busy flag back in unchanged, only to have the go button's enabled state
    // worked out again for the new choice.
    connect(m_projectMenu, &QComboBox::currentIndexChanged, this, [this] { setBusy(m_busy); });
    connect(m_goButton, &QPushButton::clicked, this, &HistoryItemRow::performMove);
    setBusy(false);
}

// Refills the project menu while keeping the user's choice. The choice is remembered by project
// path, since its index may shift when the list changes.
void HistoryItemRow::refreshProjects() {
    const QString chosen = m_projectMenu->currentData().toString();
    // Clearing and refilling would otherwise emit currentIndexChanged for passing states; the call
    // to setBusy at the end does that work once.
    const QSignalBlocker blocker(m_projectMenu);
    m_projectMenu->clear();
    // The placeholder carries an empty path, which setBusy reads as nothing chosen.
    m_projectMenu->addItem(uiText("history.move.select_project"), QString());
    // Known by its file: every refresh of the lists makes new records of the same projects.
    if (m_appState) {
        const QList<ProjectInfo>& projects = m_appState->recentProjects();
        const QStringList labels = projectLabels(projects, ownFoldersOf(m_appState->pathResolver()));
        for (qsizetype i = 0; i < projects.size(); ++i) m_projectMenu->addItem(labels[i], projects[i].projectPath);
    }
    const int index = chosen.isEmpty() ? 0 : m_projectMenu->findData(chosen);
    // A project that has left the list gives -1 from findData, which max turns into 0, so the menu
    // falls back to the placeholder and the go button is disabled.
    m_projectMenu->setCurrentIndex(std::max(0, index));
    setBusy(m_busy);
}

void HistoryItemRow::refreshLine() {
    m_typeIcon->setPixmap(Symbols::pixmap(iconName(m_record.assetType), 16));
    m_folderIcon->setVisible(m_record.isFolder);
    // Cut in the middle at 220 pixels, so the start of the name and its extension stay readable;
    // the tooltip holds the full name.
    m_name->setText(m_name->fontMetrics().elidedText(m_record.filename, Qt::ElideMiddle, 220));
    m_name->setToolTip(m_record.filename);
    // With their alpha: the secondary colour is a faded one.
    const QString accent = palette::accent().name(QColor::HexArgb);
    const QString secondary = palette::secondaryText().name(QColor::HexArgb);
    QColor faint = palette::secondaryText();
    // Half of the secondary colour's own alpha, not a fixed value: 0.6 would become 0.3.
    faint.setAlphaF(faint.alphaF() * 0.5f);
    QString details = QStringLiteral("<span style='color:%1'>%2</span>").arg(accent, displayName(m_record.assetType).toHtmlEscaped());
    const QString bullet = QStringLiteral(" <span style='color:%1'>•</span> ").arg(faint.name(QColor::HexArgb));
    // The project name is escaped because the label is rich text, where a name such as A<B could
    // be taken for markup.
    if (m_record.targetProject)
        details += bullet + QStringLiteral("<span style='color:%1'>%2</span>").arg(secondary, m_record.targetProject->toHtmlEscaped());
    // Counted as the queue row counted it.
    if (m_record.isFolder && m_record.fileCount > 0)
        details += bullet + QStringLiteral("<span style='color:%1'>%2</span>")
                                .arg(secondary, uiPlural(QStringLiteral("queue.file_count"), m_record.fileCount)
                                                    .toHtmlEscaped());
    m_details->setText(details);

    // Both buttons act on the place where the item was put, so they need a completed record with a
    // destination as well as the pointer over the line.
    const bool actions = m_hovered && m_record.status == ItemStatus::completed && m_record.destinationPath;
    m_moveButton->setVisible(actions);
    m_revealButton->setVisible(actions);
    QPalette p = m_moveButton->palette();
    p.setColor(QPalette::ButtonText, m_showingMovePicker ? palette::accent() : palette::secondaryText());
    m_moveButton->setPalette(p);
    m_badge->setVisible(!m_moveSuccess && !m_alreadyThere);
    m_check->setVisible(m_moveSuccess);
    m_alreadyThereLabel->setVisible(m_alreadyThere);

    QPalette background = m_line->palette();
    QColor tint = palette::accent();
    tint.setAlphaF(m_hovered ? 0.05 : 0.0);
    background.setColor(QPalette::Window, m_hovered ? tint : Qt::transparent);
    m_line->setPalette(background);
}

bool HistoryItemRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_line) {
        // Entering the line may arrive both as Enter and as HoverEnter. setHovered ignores a
        // repeated value, so the second one costs nothing.
        if (event->type() == QEvent::Enter || event->type() == QEvent::HoverEnter) setHovered(true);
        else if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) setHovered(false);
    }
    // The event is only observed; the base class result lets it go on to the line.
    return QWidget::eventFilter(watched, event);
}

void HistoryItemRow::setHovered(bool hovered) {
    if (hovered == m_hovered) return;
    m_hovered = hovered;
    // Leaving the line clears the outcome of the last move, so the badge returns. While the panel
    // is open the outcome is kept, because reaching the panel means leaving the line and an error
    // there must stay readable.
    if (!hovered && !m_showingMovePicker) {
        m_moveError.reset();
        m_moveSuccess = false;
        m_alreadyThere = false;
        if (m_errorLabel) m_errorLabel->hide();
    }
    refreshLine();
}

void HistoryItemRow::setShowingMovePicker(bool showing) {
    m_showingMovePicker = showing;
    if (showing) {
        // Does nothing after the first opening, so the menus keep their choices between openings.
        buildPanel();
        m_panel->show();
        Transitions::slideInFromTop(m_panel, kPanelSlideMs);
    } else if (m_panel) {
        Transitions::slideOutAndHide(m_panel, kPanelSlideMs);
    }
    refreshLine();
}

// Sets the go button's state from three conditions: no move running, a project chosen and an app
// state present. Needs the panel's widgets, so it may be called only once they exist.
void HistoryItemRow::setBusy(bool busy) {
    m_busy = busy;
    const bool chosen = !m_projectMenu->currentData().toString().isEmpty();
    m_goButton->setEnabled(!busy && chosen && m_appState);
    m_goButton->setText(busy ? QStringLiteral("…") : QString());
    m_goButton->setIcon(busy ? QIcon() : Symbols::icon(QStringLiteral("arrow.right")));
}

void HistoryItemRow::openInFinder() {
    if (!m_record.destinationPath) return;
    const QString& destination = *m_record.destinationPath;
    const QFileInfo info(destination);
    // exists() follows a link and is false when its target is gone, so the second test still
    // reveals a broken link itself.
    if (info.exists() || info.isSymLink()) {
        FileManager::showItems({destination});
        return;
    }
    // The item is no longer there, so its parent folder is opened if that still exists; otherwise
    // nothing happens.
    if (QFileInfo(info.path()).isDir()) (void)Workspace::open(info.path());
}

void HistoryItemRow::performMove() {
    // The busy test stops a second move from starting before the first has reported. These early
    // returns do not emit moveFinished.
    if (!m_appState || m_busy || !m_panel) return;
    const QString chosen = m_projectMenu->currentData().toString();
    // Looked up again by path and copied, so the move does not depend on the list staying as it
    // was when the menu was filled. With equal paths the first entry wins.
    std::optional<ProjectInfo> project;
    for (const ProjectInfo& candidate : m_appState->recentProjects())
        if (!project && candidate.projectPath == chosen) project = candidate;
    if (!project) return;
    const auto type = AssetType(m_typeMenu->currentData().toInt());
    // Set before the call, so that the callback's setBusy(false) comes last even if the result
    // arrives at once.
    setBusy(true);
    m_appState->fileProcessor().moveExistingFile(
        m_record, *project, type, std::nullopt, std::nullopt, std::nullopt, this,
        [this, project = *project, type](Result<Placement, FileProcessorError> result) {
            setBusy(false);
            // On failure the panel stays open with the message and the choices, so the user can
            // change them and try again; the record is left untouched.
            if (!result) {
                m_moveError = result.error().text();
                m_errorLabel->setText(*m_moveError);
                m_errorLabel->show();
                emit moveFinished();
                return;
            }
            m_moveError.reset();
            m_errorLabel->hide();
            // Nothing was moved in this case, so the record keeps its values and only the label in
            // the corner changes.
            if (result.value().alreadyThere) {
                m_alreadyThere = true;
            } else {
                // The row now shows where the item went, so its reveal and a second move find it.
                m_record.destinationPath = result.value().placedPaths.value(0);
                m_record.targetProject = project.name;
                m_record.assetType = type;
                m_moveSuccess = true;
            }
            // Also redraws the line through refreshLine, so it has to come after the record and
            // the flags are updated.
            setShowingMovePicker(false);
            emit moveFinished();
        });
}

}  // namespace kestrune
