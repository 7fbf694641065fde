#pragma once

#include "core/FolderSyncRecords.h"
#include "ui/PopoverContext.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace kestrune {

class AddFolderSyncForm;
class EditFolderSyncForm;
class EmptyFolderSyncView;
class FolderSyncRow;
class PopoverState;
class ProjectGroupHeader;

// The folder-sync tab: the syncs grouped by project (the active project's group first, then by
// name), or the empty view, or an add or edit form in their place. Statuses arrive in bursts
// during a full pass; they are applied once per turn of the event loop, to the rows whose status
// changed. Deletions run 0.15 s after they are confirmed, on the shared state, so that switching
// tabs meanwhile cannot lose them. While a form is shown the popover takes its form height.
class FolderSyncView : public QWidget {
    Q_OBJECT
public:
    struct Group {
        QString projectPath;
        QString projectName;
        QList<FolderSync> syncs;
    };
    static constexpr int kDeleteDelayMs = 150;

    FolderSyncView(const PopoverContext& context, PopoverState& popoverState, QWidget* parent = nullptr);
    ~FolderSyncView() override;

    // The groups in display order.
    QList<Group> syncsByProject() const;

    void showAddForm();
    void showEditForm(const FolderSync& sync);
    void toggleProjectExpansion(const QString& projectPath);

    AddFolderSyncForm* addForm() const;
    EditFolderSyncForm* editForm() const;
    EmptyFolderSyncView* emptyView() const { return m_empty; }
    FolderSyncRow* row(const QUuid& syncId) const { return m_rows.value(syncId); }
    ProjectGroupHeader* header(const QString& projectPath) const { return m_headers.value(projectPath); }
    QStringList groupOrder() const;
    QLabel* countLabel() const { return m_count; }
    QWidget* addButton() const { return m_addButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class Mode { none, addForm, editForm, list };
    void publishFormFlag(bool shown);
    void showMode(Mode mode);
    void rebuildList();
    void scheduleStatusUpdate();
    void applyStatuses();
    void deleteAllSyncsForProject(const QString& projectPath);
    FolderSyncRow* makeRow(const FolderSync& sync, QWidget* parent);

    PopoverContext m_context;
    QPointer<PopoverState> m_popoverState;
    Mode m_mode = Mode::none;
    QSet<QString> m_expandedProjects;
    bool m_statusUpdatePending = false;

    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;      // a form, or the list page
    QWidget* m_listBody = nullptr;     // groups, or the empty view
    QVBoxLayout* m_listLayout = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_addButton = nullptr;
    EmptyFolderSyncView* m_empty = nullptr;
    QHash<QUuid, FolderSyncRow*> m_rows;
    QHash<QString, ProjectGroupHeader*> m_headers;
    QStringList m_groupOrder;
};

}  // namespace kestrune
