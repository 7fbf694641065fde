#include "ui/queue/UnknownRootDialogWindowController.h"

#include "ui/common/Text.h"

#include <QLayout>

#include <algorithm>

namespace kestrune {

UnknownRootDialogWindowController::UnknownRootDialogWindowController(const ProjectInfo& project,
                                                                     UnknownRootDialog::ResolveHandler onResolve,
                                                                     std::function<void()> onClosedWithoutAnswer,
                                                                     const QStringList& watched)
    : FloatingDialogController(uiText("unknown_root.window_title"), QSize(kWidth, kHeight),
                               std::move(onClosedWithoutAnswer)),
      m_project(project) {
    m_dialog = new UnknownRootDialog(project, [this, onResolve = std::move(onResolve)](UnknownRootResolution resolution) {
        answer([&] { onResolve(resolution); });
    }, watched);
    window()->setView(m_dialog);
    // Without a folder to offer the question is shorter: no empty band above its buttons.
    if (!m_dialog->suggestion()) {
        QLayout* layout = m_dialog->layout();
        layout->activate();
        const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(kWidth) : layout->totalSizeHint().height();
        window()->setFixedSize(kWidth, std::min(kHeight, needed));
    }
}

}  // namespace kestrune
