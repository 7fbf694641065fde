#pragma once

#include "core/LoadFolderPreset.h"
#include "ui/PopoverContext.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace kestrune {

class AddLoadFolderForm;
class EditLoadFolderForm;
class EmptyLoadFolderView;
class LoadFolderPresetRow;

// The load-folder tab: the presets with their load buttons, or the empty view, or one of the two
// forms in their place. Its state starts afresh with each view: the tab view makes a new one
// whenever the tab is selected. A load goes on when the view goes; its end then reaches no one.
class LoadFolderView : public QWidget {
    Q_OBJECT
public:
    explicit LoadFolderView(const PopoverContext& context, QWidget* parent = nullptr);

    void loadPreset(const LoadFolderPreset& preset);
    void showAddForm();
    void showEditForm(const LoadFolderPreset& preset);
    std::optional<QUuid> loadingPresetId() const { return m_loadingPresetId; }

    AddLoadFolderForm* addForm() const;
    EditLoadFolderForm* editForm() const;
    EmptyLoadFolderView* emptyView() const;
    LoadFolderPresetRow* row(const QUuid& presetId) const { return m_rows.value(presetId); }
    QList<LoadFolderPresetRow*> rows() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    enum class Mode { none, addForm, editForm, empty, list };
    Mode wantedMode() const;
    void refresh();
    void showContent(Mode mode);
    QWidget* buildList();
    void syncRows();

    PopoverContext m_context;
    bool m_showingAddForm = false;
    std::optional<LoadFolderPreset> m_editingPreset;
    std::optional<QUuid> m_loadingPresetId;

    Mode m_mode = Mode::none;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_rowColumn = nullptr;
    QHash<QUuid, LoadFolderPresetRow*> m_rows;
};

}  // namespace kestrune
