/*
 * Builds real folders and empty files for tests below a temporary directory, creating missing
 * parents on the way; QTemporaryDir removes them when the fixture is destroyed.
 */
#include "FolderTreeFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace kestrune::test {

FolderTree::FolderTree(const QStringList& folders) { mkdirs(folders); }

void FolderTree::mkdirs(const QStringList& folders) const {
    for (const QString& folder : folders) QDir().mkpath(*this / folder);
}

void FolderTree::touch(const QString& relativeFile) const {
    const QString file = *this / relativeFile;
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    f.open(QIODevice::WriteOnly);
}

bool FolderTree::isDir(const QString& relative) const { return QFileInfo(*this / relative).isDir(); }

QStringList FolderTree::allFolders() const {
    QStringList result;
    // Hidden makes dot folders show up too. Without FollowSymlinks, the walk does not descend into
    // linked folders.
    QDirIterator it(path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) result << QDir(path()).relativeFilePath(it.next());
    result.sort();
    return result;
}

}  // namespace kestrune::test
