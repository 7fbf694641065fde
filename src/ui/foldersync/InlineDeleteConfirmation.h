#pragma once

#include "ui/foldersync/DeleteConfirmationBox.h"

namespace kestrune {

// Asks, under a folder-sync row, whether to stop syncing that folder.
class InlineDeleteConfirmation : public DeleteConfirmationBox {
    Q_OBJECT
public:
    explicit InlineDeleteConfirmation(const QString& folderName, QWidget* parent = nullptr);
};

}  // namespace kestrune
