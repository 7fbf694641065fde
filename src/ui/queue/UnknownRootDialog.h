#pragma once

#include "core/ProjectInfo.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kestrune {

// The answer to a project outside every project root.
struct UnknownRootResolution {
    enum class Kind { proceedAndAddRoot, proceedWithout, cancel };
    Kind kind = Kind::cancel;
    QString root;  // proceedAndAddRoot: the folder to add

    static UnknownRootResolution proceedAndAddRoot(const QString& path) { return {Kind::proceedAndAddRoot, path}; }
    static UnknownRootResolution proceedWithout() { return {Kind::proceedWithout, {}}; }
    static UnknownRootResolution cancel() { return {Kind::cancel, {}}; }
    bool operator==(const UnknownRootResolution&) const = default;
};

// The folder to offer as a new project root: above a project file's own folder (found by what its
// folders hold), the parent of a project folder. Nothing for a Resolve project (no folder of its own) or where that would be the
// whole disk ("/"), which would make every project pass the root test; never the home folder, a
// user's or `watched` folder, a disk's holder or a folder above one. Asks the disk. Where there is
// none, nothing is asked: the project is filed into its own folder.
std::optional<QString> suggestedRoot(const QString& projectPath, const QStringList& watched = {});

// Asks whether to go ahead with a project outside the roots, adding the folder above its own
// folder as a root, or without adding it, or to cancel the item. The checkbox starts on.
class UnknownRootDialog : public QWidget {
    Q_OBJECT
public:
    using ResolveHandler = std::function<void(UnknownRootResolution)>;

    // `root`: the folder offered (suggestedRoot).
    UnknownRootDialog(const ProjectInfo& project, const QString& root, ResolveHandler onResolve,
                      QWidget* parent = nullptr);

    // The root under the checkbox, which Proceed sends.
    const QString& suggestion() const { return m_suggestion; }
    QCheckBox* addRootBox() const { return m_addRoot; }
    QLabel* rootLabel() const { return m_rootLabel; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* proceedButton() const { return m_proceed; }

private:
    void proceed();

    ProjectInfo m_project;
    ResolveHandler m_onResolve;
    QString m_suggestion;
    QCheckBox* m_addRoot;
    QLabel* m_rootLabel;
    QPushButton* m_cancel;
    QPushButton* m_proceed;
};

}  // namespace kestrune
