#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

// The "Deploy folder structure" command in the Linux file managers: a Nautilus script, two Nemo
// actions (selected items, the folder's background) and a Dolphin service menu under
// $XDG_DATA_HOME, each running the program `kestrune-finder-action` with "--selected" and the
// chosen items or "--current" and the shown folder.
class FileManagerActions {
public:
    static constexpr char kProgramName[] = "kestrune-finder-action";
    static constexpr char kCommandName[] = "Deploy folder structure";
    static constexpr char kNautilusScript[] = "nautilus/scripts/Deploy folder structure";
    static constexpr char kNemoAction[] = "nemo/actions/kestrune-deploy-folder-structure.nemo_action";
    static constexpr char kNemoBackgroundAction[] =
        "nemo/actions/kestrune-deploy-folder-structure-here.nemo_action";
    static constexpr char kDolphinServiceMenu[] = "kio/servicemenus/kestrune-deploy-folder-structure.desktop";

    // dataHome: $XDG_DATA_HOME; programFolder: the folder that holds the program.
    FileManagerActions(QString dataHome, QString programFolder);

    QString programPath() const;
    QStringList actionFiles() const;

    // Writes the four files when the program is there (and its path can be written into them);
    // otherwise removes any left from an earlier install, since they would run nothing. True when
    // all four are in place afterwards.
    bool install() const;
    // All four files are in place and the program they run is there.
    bool isInstalled() const;

private:
    bool programExists() const;

    QString m_dataHome;
    QString m_programFolder;
};

}  // namespace kestrune
