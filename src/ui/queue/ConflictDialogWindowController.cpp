#include "ui/queue/ConflictDialogWindowController.h"

namespace kestrune {

ConflictDialogWindowController::ConflictDialogWindowController(const DownloadItem& item,
                                                               ConflictDialog::ResolveHandler onResolve,
                                                               std::function<void()> onClosedWithoutAnswer)
    : FloatingDialogController(QString::fromUtf8(kTitle), QSize(kWidth, kHeight), std::move(onClosedWithoutAnswer)),
      m_item(item) {
    m_dialog = new ConflictDialog(item, [this, onResolve = std::move(onResolve)](ConflictResolution resolution) {
        answer([&] { onResolve(resolution); });
    });
    window()->setView(m_dialog);
}

}  // namespace kestrune
