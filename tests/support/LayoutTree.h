#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kestrune::test {

// A project's surroundings as the layout tables write them, relative to a base folder: an entry is
// a folder, or a file when it starts with "file:" or has a project, settings or text file's
// extension ("Job/Job.prproj", "Shoot/.cardkeep-project.json", "file:Job/Clip.mp4").
bool isFileEntry(const QString& entry);
// The entry's path without its "file:".
QString entryPath(const QString& entry);

// The entries made as real folders and files in a temporary folder.
class LayoutTree {
public:
    QString operator/(const QString& relative) const { return m_dir.path() + u'/' + relative; }
    QString path() const { return m_dir.path(); }
    void add(const QString& entry) const;
    // Every folder below it, relative and sorted.
    QStringList allFolders() const;

private:
    QTemporaryDir m_dir;
};

}  // namespace kestrune::test
