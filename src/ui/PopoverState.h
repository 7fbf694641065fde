#pragma once

#include "core/DownloadItem.h"

#include <QObject>

#include <optional>

namespace kestrune {

// The popover's own view state: which screen the content area shows, and the two flags that the
// tabs write for the root view. Owned by the root view; the tabs get it passed down.
class PopoverState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool showingSettings() const { return m_showingSettings; }
    void setShowingSettings(bool value);
    const std::optional<DownloadItem>& selectedItemForPicker() const { return m_selectedItemForPicker; }
    void setSelectedItemForPicker(std::optional<DownloadItem> item);
    bool isShowingFolderSyncForm() const { return m_isShowingFolderSyncForm; }
    void setShowingFolderSyncForm(bool value);
    bool isShowingClearConfirmation() const { return m_isShowingClearConfirmation; }
    void setShowingClearConfirmation(bool value);

signals:
    void screenChanged();  // showingSettings or the picker's item changed
    void folderSyncFormChanged();
    void clearConfirmationChanged();

private:
    bool m_showingSettings = false;
    std::optional<DownloadItem> m_selectedItemForPicker;
    bool m_isShowingFolderSyncForm = false;
    bool m_isShowingClearConfirmation = false;
};

}  // namespace kestrune
