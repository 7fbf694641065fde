#pragma once

#include "core/DownloadItem.h"
#include "ui/common/FloatingDialogController.h"
#include "ui/queue/ConflictDialog.h"

namespace kestrune {

// The floating window of a name conflict (500 x 400). Made with `new`
// and shown at once; it releases itself when its window closes. A button press calls onResolve
// once, then closes this controller's own window; the close box calls onClosedWithoutAnswer.
class ConflictDialogWindowController : public FloatingDialogController {
    Q_OBJECT
public:
    static constexpr char kTitleKey[] = "conflict.window_title";
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 400;

    ConflictDialogWindowController(const DownloadItem& item, ConflictDialog::ResolveHandler onResolve,
                                   std::function<void()> onClosedWithoutAnswer = {});

    const DownloadItem& item() const { return m_item; }
    ConflictDialog* dialog() const { return m_dialog; }

private:
    DownloadItem m_item;
    ConflictDialog* m_dialog;
};

}  // namespace kestrune
