#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>
#include "support/QtPrinters.h"

namespace kestrune::test {

// A small real folder tree in a temporary folder, built from relative paths ("Job/03_Audio").
class FolderTree {
public:
    explicit FolderTree(const QStringList& folders = {});
    QString path() const { return m_dir.path(); }
    QString operator/(const QString& relative) const { return path() + u'/' + relative; }
    void mkdirs(const QStringList& folders) const;
    void touch(const QString& relativeFile) const;
    bool isDir(const QString& relative) const;
    // Relative paths of every folder below the root, sorted; shows what a call created.
    QStringList allFolders() const;

private:
    QTemporaryDir m_dir;
};

}  // namespace kestrune::test

