/*
 * Hosts a ConflictDialog in a floating window and passes its answer through the base class's
 * answer().
 */
#include "ui/queue/ConflictDialogWindowController.h"

#include "ui/common/Text.h"

namespace kestrune {

ConflictDialogWindowController::ConflictDialogWindowController(const DownloadItem& item,
                                                               ConflictDialog::ResolveHandler onResolve,
                                                               std::function<void()> onClosedWithoutAnswer)
    : FloatingDialogController(uiText(QString::fromLatin1(kTitleKey)), QSize(kWidth, kHeight),
                               std::move(onClosedWithoutAnswer)),
      m_item(item) {
    // The handler is moved into the closure, so it lives as long as the dialog keeps that closure;
    // the captured this is needed to reach answer().
    m_dialog = new ConflictDialog(item, [this, onResolve = std::move(onResolve)](ConflictResolution resolution) {
        answer([&] { onResolve(resolution); });
    });
    window()->setView(m_dialog);
}

}  // namespace kestrune
