#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace kestrune {

// Names and sizes of the files already below a project's material folders, gathered in one walk.
// Hidden entries are skipped, symbolic links neither followed nor counted, bundles not entered.
// "<stem>_<n>.<ext>" (a numbered copy of an earlier offload) is also filed under "<stem>.<ext>".
class CardkeepFootageIndex {
public:
    struct Entry {
        qint64 size = 0;
        QString path;
    };

    // An index of nothing when the folder is missing or not a folder.
    static CardkeepFootageIndex build(const QString& folder);
    // Of several folders; a folder below another one given is walked once.
    static CardkeepFootageIndex build(QStringList folders);

    // Paths of the files filed under this name (without case) with this size.
    QStringList twins(const QString& fileName, qint64 size) const;
    qsizetype fileCount() const { return m_fileCount; }

    // The files below the folder, walked as build() walks it, that a card offload counts as media
    // (video, audio, photo): its own reports and the cameras' housekeeping files are not counted.
    static qsizetype mediaFileCount(const QString& folder);

private:
    void add(const QString& name, qint64 size, const QString& path);

    QHash<QString, QList<Entry>> m_entries;
    qsizetype m_fileCount = 0;
};

}  // namespace kestrune
