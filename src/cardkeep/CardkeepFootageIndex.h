#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace kestrune {

// Names and sizes of the files already below a project's material folders, gathered in one walk.
// Hidden entries are skipped, symbolic links neither followed nor counted, bundles not entered.
// "<stem>_<n>.<ext>" (a numbered copy of an earlier offload) is also filed under "<stem>.<ext>".
class CardkeepFootageIndex {
public:
    // An index of nothing when the folder is missing or not a folder.
    static CardkeepFootageIndex build(const QString& folder);
    // Of several folders; a folder below another one given is walked once.
    static CardkeepFootageIndex build(QStringList folders);

    // Paths of the files filed under this name (without case) with this size.
    QStringList twins(const QString& fileName, qint64 size) const;
    qsizetype fileCount() const { return qsizetype(m_files.size()); }

    // The files below the folder, walked as build() walks it, that a card offload counts as media
    // (video, audio, photo): its own reports and the cameras' housekeeping files are not counted.
    static qsizetype mediaFileCount(const QString& folder);

private:
    // A walk visits many files and asks about few: a file costs one key and a slice of one shared
    // buffer of names; its path is put together only when asked for.
    struct File {
        qint64 size = 0;
        qsizetype folder = 0;  // into m_folders
        qsizetype nameAt = 0;  // the name as the disk has it, in m_names
        qsizetype nameLength = 0;
    };
    // The files filed under one key: a chain through m_links, newest first.
    struct Link {
        qsizetype file = 0;
        qsizetype next = -1;
    };

    void add(const char* name, qint64 size, qsizetype folder);
    void fileUnder(const QString& key, qsizetype file);
    QString pathOf(const File& file) const;

    QStringList m_folders;
    QByteArray m_names;
    std::vector<File> m_files;
    std::vector<Link> m_links;
    QHash<QString, qsizetype> m_heads;  // a key -> one past its newest link
};

}  // namespace kestrune
