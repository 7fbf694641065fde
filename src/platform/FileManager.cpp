/*
 * Shows paths in the desktop's file manager over the session bus, and opens a folder through
 * Workspace when that fails. Both public calls hand a copy of their list to the main thread, where
 * one shared helper sends the request; the reply is handled later, from the event loop.
 */
#include "platform/FileManager.h"

#include "platform/MainThread.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QUrl>

namespace kestrune {

namespace {

// A file /home/a/x.pdf opens /home/a, while the folder /home/a opens itself. A path that no longer
// exists is not a folder, so its parent is opened.
void openFolderOf(const QString& path) {
    const QFileInfo info(path);
    (void)Workspace::open(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
}

// `method` of the file manager's interface with the paths as URIs; the first path opened when no
// file manager answers.
void showOnMainThread(const QString& method, const QStringList& paths) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(paths.first());
        return;
    }
    QStringList uris;
    for (const QString& path : paths) uris.append(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString());
    QDBusMessage call = QDBusMessage::createMethodCall(FileManager::kService, FileManager::kObjectPath,
                                                       FileManager::kInterface, method);
    call << uris << QString();  // no startup notification id
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The reply arrives after this function has returned, so the lambda holds its own copy of the
    // path.
    const QString first = paths.first();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, first] {
        if (watcher->isError()) openFolderOf(first);
        watcher->deleteLater();
    });
}

}  // namespace

void FileManager::showItems(const QStringList& paths) {
    if (paths.isEmpty()) return;
    runOnMainThread([paths] { showOnMainThread(QStringLiteral("ShowItems"), paths); });
}

void FileManager::showFolders(const QStringList& folders) {
    if (folders.isEmpty()) return;
    runOnMainThread([folders] { showOnMainThread(QStringLiteral("ShowFolders"), folders); });
}

}  // namespace kestrune
