#include "ui/common/FolderPanel.h"

#include "ui/common/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QPointer>

#include <memory>

namespace kestrune {

namespace {
FolderPanel::Chooser& installedChooser() {
    static FolderPanel::Chooser chooser;
    return chooser;
}
}  // namespace

FolderPanel::Chooser FolderPanel::setChooser(Chooser chooser) {
    Chooser previous = std::move(installedChooser());
    installedChooser() = std::move(chooser);
    return previous;
}

void FolderPanel::choose(const Request& request, QObject* receiver, Completion onChosen) {
    if (request.holdPopover) request.holdPopover(PopoverBehavior::applicationDefined);
    QPointer<QObject> guard(receiver);
    const bool bounded = receiver != nullptr;
    auto hold = request.holdPopover;
    Completion done = [guard, bounded, hold, onChosen](const std::optional<QString>& folder) {
        // Always a later turn of the event loop, even when a chooser answers at once.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, bounded, hold, onChosen, folder] {
                if (hold) hold(PopoverBehavior::transient);
                if (bounded && !guard) return;
                if (onChosen) onChosen(folder);
            },
            Qt::QueuedConnection);
    };
    const Chooser& chooser = installedChooser();
    if (chooser) chooser(request, std::move(done));
    else dialogChooser(request, std::move(done));
}

QString FolderPanel::openingFolder(const QString& startFolder) {
    if (!QDir::isAbsolutePath(startFolder)) return QDir::homePath();
    for (QString path = QDir::cleanPath(startFolder);;) {
        if (QFileInfo(path).isDir()) return path;
        const QString up = QFileInfo(path).path();
        if (up == path) break;
        path = up;
    }
    return QDir::homePath();
}

void FolderPanel::dialogChooser(const Request& request, Completion done) {
    installToolkitTranslations();  // the dialog's own texts in the interface language
    auto* dialog = new QFileDialog(request.parentWindow, request.message, openingFolder(request.startFolder));
    dialog->setObjectName(QStringLiteral("FolderPanel"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setOption(QFileDialog::ReadOnly, !request.canCreateFolders);
    // One answer only: a dialog destroyed with its parent window before it finished counts as
    // cancelled, so that nothing is left holding the popover.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answered, done](int result) {
        if (*answered) return;
        *answered = true;
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty()) done(chosen.first());
        else done(std::nullopt);
    });
    QObject::connect(dialog, &QObject::destroyed, [answered, done] {
        if (*answered) return;
        *answered = true;
        done(std::nullopt);
    });
    dialog->open();
}

}  // namespace kestrune
