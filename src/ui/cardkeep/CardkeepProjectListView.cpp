/*
 * Shows the project list as a column of widgets that are built once and then shown, hidden or
 * refilled by a single method, rebuild. Signals from the list and a new choice lead there, and a
 * timer does too when the editor's open project changes or its report goes stale. Row widgets are
 * reused between rebuilds through a key made of path and occurrence. The selected path lives in
 * the choice object passed in, which this view both reads and writes, so that object and the list
 * must outlive the view.
 */
#include "ui/cardkeep/CardkeepProjectListView.h"

#include "app/AppState.h"
#include "ui/cardkeep/CardkeepProjectChoice.h"
#include "ui/cardkeep/CardkeepProjectRow.h"
#include "ui/common/FolderPanel.h"
#include "ui/common/Labels.h"
#include "ui/common/ProjectLabels.h"
#include "ui/common/Retire.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrune {

CardkeepProjectListView::CardkeepProjectListView(CardkeepProjectList& list, CardkeepProjectChoice& choice, QWidget* parent)
    : QWidget(parent), m_list(list), m_choice(choice) {
    setObjectName(QStringLiteral("CardkeepProjectListView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    m_noRoots = textLabel(uiText(QStringLiteral("cardkeep.project.no_roots")), 12, QFont::Normal, this,
                          palette::secondaryText());
    m_noRoots->setObjectName(QStringLiteral("noRoots"));
    m_noRoots->setWordWrap(true);
    column->addWidget(m_noRoots);

    m_searchRow = new QWidget(this);
    auto* searchRow = new QHBoxLayout(m_searchRow);
    searchRow->setContentsMargins(0, 0, 0, 0);
    searchRow->setSpacing(8);
    auto* searchBox = new QFrame(m_searchRow);
    searchBox->setObjectName(QStringLiteral("searchBox"));
    searchBox->setStyleSheet(QStringLiteral("QFrame#searchBox { background: %1; border-radius: 6px; }")
                                 .arg(palette::controlBackground().name()));
    auto* searchLine = new QHBoxLayout(searchBox);
    searchLine->setContentsMargins(8, 5, 8, 5);
    searchLine->setSpacing(4);
    searchLine->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 11, searchBox, palette::secondaryText()));
    m_search = new QLineEdit(searchBox);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setFrame(false);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_search->setPlaceholderText(uiText(QStringLiteral("cardkeep.project.search.placeholder")));
    QFont searchFont = m_search->font();
    searchFont.setPixelSize(12);
    m_search->setFont(searchFont);
    // Restores the search held by the list when the view is created again. textEdited fires for
    // typing but not for setText, so this causes no signal back to the list.
    m_search->setText(m_list.searchText());
    connect(m_search, &QLineEdit::textEdited, &m_list, &CardkeepProjectList::setSearchText);
    searchLine->addWidget(m_search, 1);
    searchRow->addWidget(searchBox, 1);
    m_sort = new QToolButton(m_searchRow);
    m_sort->setObjectName(QStringLiteral("sort"));
    m_sort->setAutoRaise(true);
    m_sort->setPopupMode(QToolButton::InstantPopup);
    m_sort->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_sort->setIconSize(QSize(11, 11));
    QFont sortFont = m_sort->font();
    sortFont.setPixelSize(11);
    m_sort->setFont(sortFont);
    m_sort->setMenu(new QMenu(m_sort));
    searchRow->addWidget(m_sort);
    column->addWidget(m_searchRow);
    // Has to follow setMenu, because it fills the menu it gets from the button.
    updateSortLabel();

    m_waiting = new QWidget(this);
    auto* waiting = new QHBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 8, 0, 8);
    waiting->addStretch();
    waiting->addWidget(new Spinner(16, m_waiting));
    waiting->addStretch();
    column->addWidget(m_waiting);

    m_noResults = textLabel(uiText(QStringLiteral("cardkeep.project.no_results")), 12, QFont::Normal, this,
                            palette::secondaryText());
    m_noResults->setObjectName(QStringLiteral("noResults"));
    m_noResults->setContentsMargins(0, 8, 0, 8);
    column->addWidget(m_noResults);

    m_activeRow = new CardkeepProjectRow(CardkeepProjectRow::Kind::activeProject, this);
    connect(m_activeRow, &CardkeepProjectRow::clicked, this, [this] {
        // The path is read at the time of the click, not captured, since this one row is reused
        // for whichever project is open.
        if (m_shownActive) choose(m_shownActive->path);
    });
    column->addWidget(m_activeRow);
    m_activeDivider = new QWidget(this);
    auto* divider = new QVBoxLayout(m_activeDivider);
    divider->setContentsMargins(0, 4, 0, 4);
    divider->addWidget(dividerLine(m_activeDivider));
    column->addWidget(m_activeDivider);

    m_rowsBox = new QWidget(this);
    m_rowsLayout = new QVBoxLayout(m_rowsBox);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    column->addWidget(m_rowsBox);

    m_browse = smallButton(uiText(QStringLiteral("cardkeep.project.browse")), this);
    m_browse->setObjectName(QStringLiteral("browse"));
    m_browse->setIcon(Symbols::icon(QStringLiteral("folder.badge.plus")));
    connect(m_browse, &QPushButton::clicked, this, &CardkeepProjectListView::pickExistingProjectFolder);
    column->addWidget(m_browse, 0, Qt::AlignLeft);

    connect(&m_list, &CardkeepProjectList::rowsChanged, this, &CardkeepProjectListView::rebuild);
    connect(&m_list, &CardkeepProjectList::loaded, this, &CardkeepProjectListView::rebuild);
    // Heartbeats grow stale and folder dates age without any signal.
    m_refresh.setInterval(kRefreshIntervalMs);
    connect(&m_refresh, &QTimer::timeout, this, &CardkeepProjectListView::refreshFreshness);
    // Comes last because it sets the visibility of widgets from the whole column, which must all
    // exist by now.
    rebuild();
}

QList<CardkeepProjectRow*> CardkeepProjectListView::rows() const { return m_order; }

// isHidden reports whether the widget itself was hidden, while isVisible would also be false
// whenever a parent is not on screen. The answers here and below therefore hold before the view is
// shown.
CardkeepProjectRow* CardkeepProjectListView::activeRow() const { return m_activeRow->isHidden() ? nullptr : m_activeRow; }

bool CardkeepProjectListView::showsNoResults() const { return !m_noResults->isHidden(); }

bool CardkeepProjectListView::showsNoRoots() const { return !m_noRoots->isHidden(); }

bool CardkeepProjectListView::isWaiting() const { return !m_waiting->isHidden(); }

void CardkeepProjectListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer runs only between show and hide, so a view out of sight does no periodic work.
    m_refresh.start();
}

void CardkeepProjectListView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_refresh.stop();
}

void CardkeepProjectListView::updateSortLabel() {
    m_sort->setText(displayName(m_list.sortMode()));
    m_sort->setIcon(QIcon(tintedSymbol(QStringLiteral("arrow.up.arrow.down"), 11, palette().color(QPalette::WindowText))));
    QMenu* menu = m_sort->menu();
    // The menu is filled again each time so that the checkmark moves to the current mode, taking
    // the place of that mode's own symbol.
    menu->clear();
    for (ProjectSortMode mode : allProjectSortModes()) {
        QAction* action = menu->addAction(
            Symbols::icon(mode == m_list.sortMode() ? QStringLiteral("checkmark") : menuSymbol(mode)), displayName(mode));
        connect(action, &QAction::triggered, this, [this, mode] {
            // Setting the mode makes the list emit rowsChanged, which reorders the rows. The
            // button is not part of rebuild and needs its own update.
            m_list.setSortMode(mode);
            updateSortLabel();
        });
    }
}

// Brings the whole view in line with the list, the choice and the reported project. It can be
// called at any time and as often as needed, since it works from current state and not from what
// changed.
void CardkeepProjectListView::rebuild() {
    const bool hasRoots = !m_list.projectRoots().isEmpty();
    m_noRoots->setVisible(!hasRoots);
    m_searchRow->setVisible(hasRoots);
    // Three states exclude each other: no roots shows the hint, roots without a finished listing
    // show the spinner, and otherwise the rows appear. hasLoaded stays true during later reloads,
    // so the old rows remain instead of the spinner.
    const bool listing = hasRoots && m_list.hasLoaded();
    m_waiting->setVisible(hasRoots && !m_list.hasLoaded());
    const QList<ProjectListItem> items = listing ? m_list.loadAndFilterProjects() : QList<ProjectListItem>();
    const std::optional<ActiveProjectFolder> active = m_list.activeNLEProjectFolder();
    // Remembered for the active row's click and for refreshFreshness, which compares against it to
    // notice a change.
    m_shownActive = active;
    m_noResults->setVisible(listing && items.isEmpty());

    // The editor's open project gets a row of its own when no listed row is that folder.
    const bool listed = active && std::any_of(items.cbegin(), items.cend(),
                                              [&](const ProjectListItem& item) { return item.path == active->path; });
    // The items are already filtered, so a search that hides the open project but leaves other
    // rows also brings up this separate row. With no rows left, the no-results text stands alone.
    const bool showActive = listing && !items.isEmpty() && active && !listed;
    if (showActive) {
        const QString name = active->path.mid(active->path.lastIndexOf(QLatin1Char('/')) + 1);
        m_activeRow->setItem(ProjectListItem{active->path, active->path, name, std::nullopt, false}, active->editor,
                             m_choice.selectedProjectPath == active->path);
    }
    m_activeRow->setVisible(showActive);
    m_activeDivider->setVisible(showActive);

    // Rows are kept by path (a root listed twice lists its folders twice, hence the count).
    QHash<QString, CardkeepProjectRow*> kept;
    QList<CardkeepProjectRow*> order;
    QHash<QString, int> seen;
    const double current = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    // Two folders of one name (in two roots) each say what tells them apart.
    QList<ProjectInfo> projects;
    // One entry per item in the same order: the loop below walks the labels by index alongside the
    // items.
    for (const ProjectListItem& item : items) projects.append({{}, item.name, {}, item.path, 0});
    const QStringList labels = projectLabels(projects);
    qsizetype index = 0;
    for (const ProjectListItem& item : items) {
        const QString& label = labels[index++];
        // The count keeps equal paths apart: the first "/work/Spring" gets the key with 0 after
        // the newline, a second one gets 1. With the path alone, both items would compete for one
        // widget.
        const QString key = item.path + QLatin1Char('\n') + QString::number(seen[item.path]++);
        // take() also removes the entry, so whatever is left in m_rows after the loop belongs to
        // no current item.
        CardkeepProjectRow* row = m_rows.take(key);
        if (!row) {
            row = new CardkeepProjectRow(CardkeepProjectRow::Kind::listed, m_rowsBox);
            // Capturing the path once is enough, because the key contains it and a reused row
            // therefore keeps the same path.
            const QString path = item.path;
            connect(row, &CardkeepProjectRow::clicked, this, [this, path] { choose(path); });
            connect(row, &CardkeepProjectRow::starClicked, this, [this, path] { m_list.toggleStar(path); });
        }
        const bool isActive = active && active->path == item.path;
        // Set on reused rows too, as the star, date, editor mark, selection or label may have
        // changed since the last rebuild.
        row->setItem(item, isActive ? std::optional(active->editor) : std::nullopt, m_choice.selectedProjectPath == item.path,
                     label);
        row->refreshDate(current);
        kept.insert(key, row);
        order.append(row);
    }
    // m_order still points to these rows, and they are taken out of the layout through it below,
    // so retire must not destroy them on the spot.
    for (CardkeepProjectRow* gone : std::as_const(m_rows)) retire(gone);
    m_rows = std::move(kept);
    // The layout is touched only when the sequence of widgets differs. Going from A, B to B, A
    // removes both and adds them in the new order; the widgets themselves stay.
    if (order != m_order) {
        for (CardkeepProjectRow* row : std::as_const(m_order)) m_rowsLayout->removeWidget(row);
        for (CardkeepProjectRow* row : std::as_const(order)) m_rowsLayout->addWidget(row);
        m_order = std::move(order);
    }
    m_rowsBox->setVisible(!m_order.isEmpty());
}

void CardkeepProjectListView::refreshFreshness() {
    // A report that has gone stale makes the list answer with no folder, which differs from the
    // one shown and so clears the mark. If nothing changed, refreshing the date texts is enough.
    if (m_list.activeNLEProjectFolder() != m_shownActive) {
        rebuild();
        return;
    }
    const double current = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    for (CardkeepProjectRow* row : std::as_const(m_order)) row->refreshDate(current);
}

void CardkeepProjectListView::choose(const QString& path) {
    // Stored before the signal, so that listeners already read the new path; the rebuild then
    // moves the selection mark. The path need not be among the rows, as it may come from the
    // active row or the folder dialog.
    m_choice.selectedProjectPath = path;
    emit choiceChanged();
    rebuild();
}

void CardkeepProjectListView::pickExistingProjectFolder() {
    FolderPanel::Request request;
    request.parentWindow = window();
    request.startFolder = m_choice.selectedProjectPath.value_or(QString());
    FolderPanel::choose(request, this, [this](const std::optional<QString>& folder) {
        // Without a folder from the dialog, the earlier choice stays and no signal is sent.
        if (folder) choose(*folder);
    });
}

}  // namespace kestrune
