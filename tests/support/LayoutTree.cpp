/*
 * Turns the entries of layout tables into real folders and empty files in a temporary folder, and
 * lists the resulting folders for comparison.
 */
#include "support/LayoutTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace kestrune::test {

bool isFileEntry(const QString& entry) {
    static const QStringList extensions{".prproj", ".drp", ".json", ".txt"};
    if (entry.startsWith("file:")) return true;
    for (const QString& extension : extensions)
        if (entry.endsWith(extension)) return true;
    return false;
}

// The prefix is five characters long: "file:Job/Clip.mp4" gives "Job/Clip.mp4".
QString entryPath(const QString& entry) { return entry.startsWith("file:") ? entry.mid(5) : entry; }

void LayoutTree::add(const QString& entry) const {
    const QString path = *this / entryPath(entry);
    if (!isFileEntry(entry)) {
        EXPECT_TRUE(QDir().mkpath(path)) << path.toStdString();
        return;
    }
    // Opening a file for writing does not create its parent folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

QStringList LayoutTree::allFolders() const {
    QStringList folders;
    QDirIterator it(path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) folders << QDir(path()).relativeFilePath(it.next());
    // The iterator promises no order; sorting lets a test compare against a fixed list.
    folders.sort();
    return folders;
}

}  // namespace kestrune::test
