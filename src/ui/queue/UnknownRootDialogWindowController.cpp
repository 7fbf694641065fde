/*
 * Wraps the question in a floating window and routes the dialog's answer through the base class's
 * answer(), which separates an answered question from a closed window.
 */
#include "ui/queue/UnknownRootDialogWindowController.h"

#include "ui/common/Text.h"

namespace kestrune {

UnknownRootDialogWindowController::UnknownRootDialogWindowController(const ProjectInfo& project, const QString& root,
                                                                     UnknownRootDialog::ResolveHandler onResolve,
                                                                     std::function<void()> onClosedWithoutAnswer)
    : FloatingDialogController(uiText("unknown_root.window_title"), QSize(kWidth, kHeight),
                               std::move(onClosedWithoutAnswer)),
      m_project(project) {
    m_dialog = new UnknownRootDialog(project, root, [this, onResolve = std::move(onResolve)](UnknownRootResolution resolution) {
        // The inner lambda captures by reference, so it must run before answer() returns.
        answer([&] { onResolve(resolution); });
    });
    window()->setView(m_dialog);
}

}  // namespace kestrune
