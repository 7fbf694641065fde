/*
 * Fills the shared confirmation box with a title, a message that takes the count and then the
 * project name, and the button's text; asking and answering stay with the base class.
 */
#include "ui/foldersync/ProjectDeleteConfirmation.h"

#include "ui/common/Text.h"

namespace kestrune {

ProjectDeleteConfirmation::ProjectDeleteConfirmation(const QString& projectName, int syncCount, QWidget* parent)
    : DeleteConfirmationBox(uiText("foldersync.delete_all_title"),
                            uiFormat("foldersync.delete_all_message %lld %@",
                                     {Localization::shared().number(syncCount), projectName}),
                            uiText("foldersync.delete_all_button"), parent) {
    setObjectName(QStringLiteral("ProjectDeleteConfirmation"));
}

}  // namespace kestrune
