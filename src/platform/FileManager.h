#pragma once

#include <QString>
#include <QStringList>

namespace kestrune {

// Showing files to the user in their file manager.
class FileManager {
public:
    static constexpr char kService[] = "org.freedesktop.FileManager1";
    static constexpr char kObjectPath[] = "/org/freedesktop/FileManager1";
    static constexpr char kInterface[] = "org.freedesktop.FileManager1";

    // Opens a file-manager window with the items selected (ShowItems of the file manager's D-Bus
    // interface). When no file manager answers on the session bus, opens the first item with
    // xdg-open when it is a folder, else the folder that holds it. Never waits: the outcome of the
    // call is handled on the main thread. Callable from any thread.
    static void showItems(const QStringList& paths);
    // Opens a window on each folder's contents (ShowFolders), else the first folder with xdg-open.
    // Never waits.
    static void showFolders(const QStringList& folders);
};

}  // namespace kestrune
