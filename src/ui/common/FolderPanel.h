#pragma once

#include "ui/PopoverContext.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kestrune {

// The program's one folder dialog. It never blocks: the answer comes later through a completion
// on the main thread. A popover that hosts the caller is held open while the dialog has the focus
// and released when it ends, whatever the answer, before the answer is looked at.
class FolderPanel {
public:
    struct Request {
        QString message;                   // shown as the dialog's title
        QWidget* parentWindow = nullptr;   // the window the dialog belongs to
        // Where the dialog opens: the current choice (or the nearest folder above it that exists),
        // else the home folder, never the program's working folder.
        QString startFolder;
        bool canCreateFolders = false;
        // Set: called with applicationDefined before the dialog opens and transient when it ends.
        std::function<void(PopoverBehavior)> holdPopover;
    };
    // The chosen folder's path, or nothing when the dialog was cancelled.
    using Completion = std::function<void(const std::optional<QString>& folder)>;
    // Shows a dialog for the request and calls the completion once when it ends.
    using Chooser = std::function<void(const Request& request, Completion done)>;

    // `receiver` bounds the caller's lifetime: once it is gone, the answer reaches no one (the
    // popover is released all the same).
    static void choose(const Request& request, QObject* receiver, Completion onChosen);

    // Tests put their own chooser in place; returns the one it replaces. Empty restores the dialog.
    static Chooser setChooser(Chooser chooser);
    // The real dialog: Qt's own (not the desktop's) in directory mode, opened window-modal.
    static void dialogChooser(const Request& request, Completion done);
    // The folder the dialog opens in for `startFolder`.
    static QString openingFolder(const QString& startFolder);
};

}  // namespace kestrune
