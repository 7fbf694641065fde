#pragma once

#include "ui/foldersync/DeleteConfirmationBox.h"

namespace kestrune {

// Asks, under a project's group header, whether to delete all of the project's folder syncs.
class ProjectDeleteConfirmation : public DeleteConfirmationBox {
    Q_OBJECT
public:
    ProjectDeleteConfirmation(const QString& projectName, int syncCount, QWidget* parent = nullptr);
};

}  // namespace kestrune
