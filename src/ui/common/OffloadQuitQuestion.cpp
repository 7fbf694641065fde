#include "ui/common/OffloadQuitQuestion.h"

#include "cardkeep/CardkeepTransferManager.h"
#include "ui/common/ConfirmationSheet.h"
#include "ui/common/Text.h"

namespace kestrune {

bool OffloadQuitQuestion::isNeeded(const CardkeepTransferManager* transfers) {
    return (transfers ? *transfers : CardkeepTransferManager::shared()).hasActiveTransfers();
}

ConfirmationSheet* OffloadQuitQuestion::ask(QWidget* parent) {
    auto* question = new ConfirmationSheet(uiText(QStringLiteral("quit.offload.title")),
                                           uiText(QStringLiteral("quit.offload.message")),
                                           uiText(QStringLiteral("quit.offload.stop")),
                                           uiText(QStringLiteral("common.cancel")), true, parent);
    question->setObjectName(QStringLiteral("quitQuestion"));
    return question;
}

}  // namespace kestrune
