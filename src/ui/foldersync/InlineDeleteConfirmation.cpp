/*
 * Fills the shared delete confirmation box with the title, message and button text for one folder,
 * whose name goes into the message.
 */
#include "ui/foldersync/InlineDeleteConfirmation.h"

#include "ui/common/Text.h"

namespace kestrune {

InlineDeleteConfirmation::InlineDeleteConfirmation(const QString& folderName, QWidget* parent)
    : DeleteConfirmationBox(uiText("foldersync.delete_folder_title"),
                            uiFormat("foldersync.delete_folder_message %@", {folderName}), uiText("common.delete"),
                            parent) {
    setObjectName(QStringLiteral("InlineDeleteConfirmation"));
}

}  // namespace kestrune
