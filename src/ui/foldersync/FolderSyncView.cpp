/*
 * Runs the folder-sync tab as a small state machine: showMode throws away the current content and
 * builds the list page or the add form, while showEditForm adds its own form after it. In list
 * mode, configuration and project changes lead to rebuildList, which reuses rows and headers where
 * it can, and status changes lead to applyStatuses, which touches only the rows. The row and
 * header signals go back to the shared state, whose change signals then refresh the list. The
 * member pointers into the page are valid only as long as that page is the content.
 */
#include "ui/foldersync/FolderSyncView.h"

#include "app/AppState.h"
#include "platform/FileManager.h"
#include "ui/PopoverState.h"
#include "ui/common/Labels.h"
#include "ui/common/ProjectLabels.h"
#include "ui/common/Retire.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/foldersync/AddFolderSyncForm.h"
#include "ui/foldersync/EditFolderSyncForm.h"
#include "ui/foldersync/EmptyFolderSyncView.h"
#include "ui/foldersync/FolderSyncRow.h"
#include "ui/foldersync/ProjectGroupHeader.h"

#include <QCollator>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

FolderSyncView::FolderSyncView(const PopoverContext& context, PopoverState& popoverState, QWidget* parent)
    : QWidget(parent), m_context(context), m_popoverState(&popoverState), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("FolderSyncView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    AppState* state = m_context.appState;
    // Changes that arrive while a form is open are not lost: going back to the list builds it from
    // the configuration of that moment.
    connect(state, &AppState::configChanged, this, [this] {
        if (m_mode == Mode::list) rebuildList();
    });
    connect(state, &AppState::activeProjectChanged, this, [this] {
        if (m_mode == Mode::list) rebuildList();
    });
    connect(state, &AppState::folderSyncStatusesChanged, this, &FolderSyncView::scheduleStatusUpdate);
    showMode(Mode::list);
}

FolderSyncView::~FolderSyncView() { publishFormFlag(false); }

// The popover takes its form height exactly while a form of this tab is on screen: a form that
// goes with the tab must not leave it there.
void FolderSyncView::publishFormFlag(bool shown) {
    // The mode is tested here so that callers need to know only about visibility. The guarded
    // pointer turns the call into nothing when the popover state was destroyed before this view,
    // which matters for the destructor.
    if (m_popoverState) m_popoverState->setShowingFolderSyncForm(shown && (m_mode == Mode::addForm || m_mode == Mode::editForm));
}

void FolderSyncView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A form stays open while its tab is hidden, and hideEvent has cleared the flag, so it has to
    // be published again when the tab comes back.
    publishFormFlag(isVisible());
}

void FolderSyncView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    publishFormFlag(false);
}

// The cast relies on m_mode and m_content being changed together: the mode tells the real type of
// the content. editForm works the same way.
AddFolderSyncForm* FolderSyncView::addForm() const {
    return m_mode == Mode::addForm ? static_cast<AddFolderSyncForm*>(m_content) : nullptr;
}

EditFolderSyncForm* FolderSyncView::editForm() const {
    return m_mode == Mode::editForm ? static_cast<EditFolderSyncForm*>(m_content) : nullptr;
}

QStringList FolderSyncView::groupOrder() const { return m_groupOrder; }

QList<FolderSyncView::Group> FolderSyncView::syncsByProject() const {
    QList<Group> groups;
    // Maps a project path to its position in groups, so that one pass collects the syncs in
    // configuration order. Paths A, B, A give group A with two syncs and group B with one.
    QHash<QString, qsizetype> index;
    for (const FolderSync& sync : m_context.appState->config().folderSyncs) {
        auto it = index.constFind(sync.projectPath);
        if (it == index.constEnd()) {
            it = index.insert(sync.projectPath, groups.size());
            groups.append({sync.projectPath, pathDisplayName(sync.projectPath, true), {}});
        }
        groups[*it].syncs.append(sync);
    }
    // Two projects of one name each say what tells them apart.
    QList<ProjectInfo> projects;
    for (const Group& group : std::as_const(groups)) projects.append({{}, group.projectName, {}, group.projectPath, 0});
    const QStringList labels = projectLabels(projects, ownFoldersOf(m_context.appState->pathResolver()));
    // Labels are matched to groups by position, so this has to happen before the sort below, which
    // then orders by the labels the user sees.
    for (qsizetype i = 0; i < groups.size(); ++i) groups[i].projectName = labels[i];
    const std::optional<ProjectInfo>& active = m_context.appState->activeProject();
    const QString activePath = active ? active->projectPath : QString();
    QCollator collator(Localization::shared().locale());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(groups.begin(), groups.end(), [&](const Group& a, const Group& b) {
        // Without an active project the path is empty. The test keeps a sync whose own project
        // path is empty from being taken for the active one.
        if (!activePath.isEmpty()) {
            // The active group wins only when exactly one side is active; otherwise the names
            // decide. Names that compare equal without regard to case keep their configuration
            // order, as the sort is stable.
            const bool aActive = a.projectPath == activePath;
            const bool bActive = b.projectPath == activePath;
            if (aActive != bActive) return aActive;
        }
        return collator.compare(a.projectName, b.projectName) < 0;
    });
    return groups;
}

void FolderSyncView::showAddForm() { showMode(Mode::addForm); }

void FolderSyncView::showEditForm(const FolderSync& sync) {
    // Must come first, since it retires the old content and clears m_content. The sync passed in
    // may belong to a row of that old list, so the row has to outlive this call until the form has
    // been built from it.
    showMode(Mode::editForm);
    auto* form = new EditFolderSyncForm(*m_context.appState, sync, this);
    connect(form, &FolderSyncForm::dismissed, this, [this] { showMode(Mode::list); });
    m_content = form;
    m_layout->addWidget(form);
}

void FolderSyncView::toggleProjectExpansion(const QString& projectPath) {
    // remove returns whether the path was in the set, so a single call both tests and collapses;
    // only a path that was not there is inserted, which expands it.
    if (!m_expandedProjects.remove(projectPath)) m_expandedProjects.insert(projectPath);
    rebuildList();
}

void FolderSyncView::showMode(Mode mode) {
    // The rows, headers, labels and button live inside the content, so every pointer to them is
    // cleared along with it. A null m_listLayout is also what tells rebuildList that there is no
    // list to fill.
    retire(m_content);
    m_content = nullptr;
    m_listBody = nullptr;
    m_listLayout = nullptr;
    m_empty = nullptr;
    m_count = nullptr;
    m_addButton = nullptr;
    m_rows.clear();
    m_headers.clear();
    m_groupOrder.clear();
    m_mode = mode;
    // Only after m_mode has its new value, because publishFormFlag reads it.
    publishFormFlag(isVisible());

    if (mode == Mode::addForm) {
        auto* form = new AddFolderSyncForm(m_context, this);
        connect(form, &FolderSyncForm::dismissed, this, [this] { showMode(Mode::list); });
        m_content = form;
        m_layout->addWidget(form);
        return;
    }
    if (mode != Mode::list) return;  // the edit form is added by its caller

    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("syncList"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout* bar = nullptr;
    QWidget* header = makeBar(QStringLiteral("listHeader"), page, 8, &bar);
    auto* add = smallButton(uiText("foldersync.add_folder"), header, true);
    add->setObjectName(QStringLiteral("addButton"));
    add->setIcon(QIcon(tintedSymbol(QStringLiteral("plus"), 12, Qt::white)));  // as its title
    connect(add, &QPushButton::clicked, this, &FolderSyncView::showAddForm);
    m_addButton = add;
    bar->addWidget(add);
    bar->addStretch();
    m_count = textLabel({}, 11, QFont::Normal, header, palette::secondaryText());
    m_count->setObjectName(QStringLiteral("folderCount"));
    bar->addWidget(m_count);
    column->addWidget(header);

    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listBody = new QWidget(scroll);
    m_listLayout = new QVBoxLayout(m_listBody);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    scroll->setWidget(m_listBody);
    column->addWidget(scroll, 1);
    m_content = page;
    m_layout->addWidget(page);

    // Every group starts expanded whenever the list comes into view.
    m_expandedProjects.clear();
    for (const Group& group : syncsByProject()) m_expandedProjects.insert(group.projectPath);
    rebuildList();
}

// The toggle, force and delete handlers keep just the id, which stays right when the record
// changes. Edit and open ask the row for its sync at the moment of the click, because rebuildList
// may have given it a newer record through setSync.
FolderSyncRow* FolderSyncView::makeRow(const FolderSync& sync, QWidget* parent) {
    const QUuid id = sync.id;
    AppState* state = m_context.appState;
    auto* row = new FolderSyncRow(sync, state->folderSyncStatuses().value(id, FolderSyncStatus::idle()), true, parent);
    connect(row, &FolderSyncRow::toggleRequested, this, [state, id] { state->toggleFolderSync(id); });
    connect(row, &FolderSyncRow::forceSyncRequested, this, [state, id] { state->forceFolderSync(id); });
    connect(row, &FolderSyncRow::editRequested, this, [this, row] { showEditForm(row->sync()); });
    connect(row, &FolderSyncRow::openRequested, this, [row] { FileManager::showFolders({row->sync().folderPath}); });
    connect(row, &FolderSyncRow::deleteConfirmed, this, [state, id] {
        // On the state, not this view: a tab switched meanwhile must not swallow the deletion.
        QTimer::singleShot(kDeleteDelayMs, state, [state, id] { state->removeFolderSync(id); });
    });
    return row;
}

void FolderSyncView::deleteAllSyncsForProject(const QString& projectPath) {
    AppState* state = m_context.appState;
    QTimer::singleShot(kDeleteDelayMs, state, [state, projectPath] {
        // Collected when the timer fires: a sync added meanwhile goes too.
        QList<QUuid> ids;
        for (const FolderSync& sync : state->config().folderSyncs)
            if (sync.projectPath == projectPath) ids.append(sync.id);
        // The ids are gathered first and removed in a second loop, since removing a sync changes
        // the very list the first loop walks.
        for (const QUuid& id : ids) state->removeFolderSync(id);
    });
}

void FolderSyncView::rebuildList() {
    // There is no list while a form is shown, and the pointers used below are null then.
    if (!m_listLayout) return;
    const QList<FolderSync>& all = m_context.appState->config().folderSyncs;
    m_count->setVisible(!all.isEmpty());
    // One "Add folder" at a time: the empty view offers its own.
    m_addButton->setVisible(!all.isEmpty());
    m_count->setText(uiFormat("foldersync.folder_count %lld", {Localization::shared().number(all.size())}));

    // Rows and headers are kept by id and project, with their open confirmations, and the empty
    // view while nothing is listed; the rest goes.
    QHash<QUuid, FolderSyncRow*> oldRows = m_rows;
    QHash<QString, ProjectGroupHeader*> oldHeaders = m_headers;
    m_rows.clear();
    m_headers.clear();
    m_groupOrder.clear();
    // takeAt hands over the layout item but not its widget, so the item is deleted here and the
    // widget lives on. Dividers and their holders are made anew each time and go at once; rows and
    // headers are spared until it is known which are still wanted. The stretch at the end has no
    // widget.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            if (widget != m_empty && !qobject_cast<FolderSyncRow*>(widget) && !qobject_cast<ProjectGroupHeader*>(widget))
                retire(widget);
        }
        delete item;
    }
    if (all.isEmpty()) {
        for (auto* row : std::as_const(oldRows)) retire(row);
        for (auto* header : std::as_const(oldHeaders)) retire(header);
        if (!m_empty) {
            m_empty = new EmptyFolderSyncView(m_listBody);
            connect(m_empty, &EmptyFolderSyncView::addRequested, this, &FolderSyncView::showAddForm);
        }
        m_listLayout->addWidget(m_empty);
        return;
    }
    if (m_empty) {
        retire(m_empty);
        m_empty = nullptr;
    }

    const QList<Group> groups = syncsByProject();
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        const bool expanded = m_expandedProjects.contains(group.projectPath);
        // take removes the header from the old ones, so whatever is left there after the loop
        // belongs to projects no longer listed and is retired at the end. The rows are handled the
        // same way.
        ProjectGroupHeader* header = oldHeaders.take(group.projectPath);
        if (header) {
            header->setSyncCount(int(group.syncs.size()));
            header->setExpanded(expanded);
        } else {
            header = new ProjectGroupHeader(group.projectName, int(group.syncs.size()), expanded, m_listBody);
            // A copy for the two handlers: group refers into a local list that is gone when they
            // run.
            const QString path = group.projectPath;
            connect(header, &ProjectGroupHeader::toggled, this, [this, path] { toggleProjectExpansion(path); });
            connect(header, &ProjectGroupHeader::deleteAllConfirmed, this,
                    [this, path] { deleteAllSyncsForProject(path); });
        }
        m_listLayout->addWidget(header);
        m_headers.insert(group.projectPath, header);
        m_groupOrder.append(group.projectName);
        for (qsizetype i = 0; i < group.syncs.size(); ++i) {
            const FolderSync& sync = group.syncs[i];
            // Taken even when the group is collapsed, so that the row is retired here once and not
            // a second time by the loop at the end.
            FolderSyncRow* row = oldRows.take(sync.id);
            if (!expanded) {
                if (row) retire(row);
                continue;
            }
            if (row) row->setSync(sync);
            else row = makeRow(sync, m_listBody);
            row->setContentsMargins(20, 6, 12, 6);
            m_listLayout->addWidget(row);
            m_rows.insert(sync.id, row);
            // Lines go between rows only: three syncs get two lines, and a single one gets none.
            // The group dividers below follow the same rule.
            if (i + 1 < group.syncs.size()) {
                auto* line = dividerLine(m_listBody);
                line->setContentsMargins(20, 0, 20, 0);
                m_listLayout->addWidget(line);
            }
        }
        if (g + 1 < groups.size()) {
            auto* holder = new QWidget(m_listBody);
            auto* box = new QVBoxLayout(holder);
            box->setContentsMargins(12, 4, 12, 4);
            box->addWidget(dividerLine(holder));
            m_listLayout->addWidget(holder);
        }
    }
    m_listLayout->addStretch();
    for (auto* row : std::as_const(oldRows)) retire(row);
    for (auto* header : std::as_const(oldHeaders)) retire(header);
    // A kept row got a new sync above but not a new status, so the statuses are brought up to date
    // once the set of rows is final.
    applyStatuses();
}

void FolderSyncView::scheduleStatusUpdate() {
    // The first signal of a burst sets the flag and starts the timer, and the rest return here:
    // ten signals in one turn cost one pass over the rows. The flag is cleared before the pass, so
    // a later signal can schedule the next one.
    if (m_statusUpdatePending) return;
    m_statusUpdatePending = true;
    QTimer::singleShot(0, this, [this] {
        m_statusUpdatePending = false;
        applyStatuses();
    });
}

void FolderSyncView::applyStatuses() {
    const auto& statuses = m_context.appState->folderSyncStatuses();
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        // A sync without an entry counts as idle, as in makeRow. This also takes a row back to
        // idle when its entry has gone.
        const FolderSyncStatus status = statuses.value(it.key(), FolderSyncStatus::idle());
        if (!(it.value()->status() == status)) it.value()->setStatus(status);
    }
}

}  // namespace kestrune
