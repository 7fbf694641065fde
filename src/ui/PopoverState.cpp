/*
 * Each setter stores its value and emits its signal only on a change, so setting the same value
 * twice stays silent.
 */
#include "ui/PopoverState.h"

namespace kestrune {

void PopoverState::setShowingSettings(bool value) {
    if (m_showingSettings == value) return;
    m_showingSettings = value;
    emit screenChanged();
}

void PopoverState::setSelectedItemForPicker(std::optional<DownloadItem> item) {
    const bool had = m_selectedItemForPicker.has_value();
    // Items are compared by id: a newer copy of the picked item is stored without a signal. Must
    // be worked out before the move below overwrites the old item.
    const bool sameItem = had && item && m_selectedItemForPicker->id == item->id;
    m_selectedItemForPicker = std::move(item);
    if (!sameItem && (had || m_selectedItemForPicker)) emit screenChanged();
}

void PopoverState::setShowingFolderSyncForm(bool value) {
    if (m_isShowingFolderSyncForm == value) return;
    m_isShowingFolderSyncForm = value;
    emit folderSyncFormChanged();
}

void PopoverState::setShowingClearConfirmation(bool value) {
    if (m_isShowingClearConfirmation == value) return;
    m_isShowingClearConfirmation = value;
    emit clearConfirmationChanged();
}

}  // namespace kestrune
