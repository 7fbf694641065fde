#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestrune {

class AppState;

// Keeps the application state in step with the project an editor reports as open: the project
// goes to the front of the recent list, becomes active unless that same report did so before (a
// project picked by hand meanwhile stays), gets its project folder as root, and, when the user
// allows it, the folder that holds it joins the project roots.
class ActiveProjectFollower {
public:
    // The one report; `mediaRoot` is Resolve's last reported media folder.
    static void handleActiveProjectChange(AppState& state, const QString& path,
                                          const std::optional<QString>& mediaRoot);

    // A folder named like the project (any case) directly inside one of the roots.
    static std::optional<QString> findRealProjectFolder(const QString& name, const QStringList& roots);

    // The project folder that holds a Resolve media folder, as the placement reads its folders: its
    // parent when it or a folder beside it is one of a project's type folders ("04_Footage");
    // otherwise the media folder itself.
    static QString findProjectRootFromMediaRoot(const QString& mediaRoot);
};

}  // namespace kestrune
