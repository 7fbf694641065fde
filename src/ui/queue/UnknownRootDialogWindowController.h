#pragma once

#include "core/ProjectInfo.h"
#include "ui/common/FloatingDialogController.h"
#include "ui/queue/UnknownRootDialog.h"

namespace kestrune {

// The floating window that asks about a project outside the roots (500 x 350), offering `root` to
// add. Made with `new` and shown at once; it releases itself when its window closes. A button
// press calls onResolve once, then closes this controller's own window; the close box calls
// onClosedWithoutAnswer.
class UnknownRootDialogWindowController : public FloatingDialogController {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 350;

    UnknownRootDialogWindowController(const ProjectInfo& project, const QString& root,
                                      UnknownRootDialog::ResolveHandler onResolve,
                                      std::function<void()> onClosedWithoutAnswer = {});

    const ProjectInfo& project() const { return m_project; }
    UnknownRootDialog* dialog() const { return m_dialog; }

private:
    ProjectInfo m_project;
    UnknownRootDialog* m_dialog;
};

}  // namespace kestrune
