#pragma once

#include "ProgramFixture.h"

#include "support/NoLinkMount.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QUrl>

#include <gtest/gtest.h>

#include <unistd.h>

namespace kestrune::test {

// A project on a disk of its own, whose writes the test slows down: the program's Premiere panel
// reports it, and the desktop lists it among the recently used projects (so that a download queued
// before any panel reports has it as its project too).
struct SlowProject {
    explicit SlowProject(const TempHome& home, int writeDelayMs) : disk(writeDelayMs) {
        if (disk.path().isEmpty()) return;
        folder = disk.path() + "/Projects/Promo";
        file = writeFile(folder + "/Promo.prproj", "premiere");
        writeFile(home.dataHome() + "/recently-used.xbel",
                  QString(R"(<xbel version="1.0"><bookmark href="%1" visited="%2"/></xbel>)")
                      .arg(QUrl::fromLocalFile(file).toString(), QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                      .toUtf8());
    }
    void announce(quint16 port) const { ASSERT_TRUE(tellActiveProject(port, file)); }
    // Below the project as the disk holds it, hidden names included.
    QStringList onTheDisk(const QString& pattern) const {
        QStringList found;
        for (QDirIterator it(disk.backing(), {pattern}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            found << QDir(disk.backing()).relativeFilePath(it.next());
        return found;
    }

    NoLinkMount disk;
    QString folder;
    QString file;
};

// Bytes no two seeds share, so that a copy put together from the wrong pieces shows.
inline QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

}  // namespace kestrune::test
