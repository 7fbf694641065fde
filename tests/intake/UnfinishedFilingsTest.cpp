#include "intake/UnfinishedFilings.h"

#include "core/JsonValues.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace kestrune::test {
namespace {

DownloadItem itemAt(const QString& path) {
    DownloadItem item;
    item.id = newUuid();
    item.path = path;
    item.originUrl = QStringLiteral("https://www.soundstripe.com/songs/1");
    return item;
}

// Approved downloads that a cut kept from their outcome are handed over again at the next start
// while they still lie where they were, the same item, with nothing put in their place; what the
// program had put in place, what the user moved away or replaced, and what ended, are not.
TEST(UnfinishedFilings, ACutLeavesForTheQueueOnlyWhatStillLiesWhereItWas) {
    QTemporaryDir dir;
    const QString downloads = dir.path() + "/Downloads";
    const QString project = dir.path() + "/Project";
    QDir().mkpath(project);
    // As a browser finishes a download, or a swap puts an item in place: a new file takes the name.
    const auto replaceWithNew = [](const QString& path) {
        writeFile(path + ".new", "another");
        ::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData());
    };
    const struct {
        const char* label;
        bool placing;    // its placement began (else its turn never came)
        bool targetTaken;  // the user chose to replace what lay at the target
        std::function<void(const QString& source, const QString& target)> after;
        bool leftBehind;
    } cases[] = {
        {"its turn never came", false, false, {}, true},
        {"cut while copied", true, false, {}, true},
        {"put in place", true, false, [](const QString&, const QString& target) { writeFile(target, "copy"); }, false},
        {"moved away by the user", false, false, [](const QString& source, const QString&) { QFile::remove(source); }, false},
        {"another download under its name", true, false,
         [&](const QString& source, const QString&) { replaceWithNew(source); }, false},
        {"cut before it replaced the old item", true, true, {}, true},
        {"swapped in for the old item", true, true,
         [&](const QString&, const QString& target) { replaceWithNew(target); }, false},
    };

    QHash<QUuid, int> caseOf;
    {
        UnfinishedFilings run(dir.path());
        QList<DownloadItem> items;
        for (int i = 0; i < int(std::size(cases)); ++i) {
            items.append(itemAt(writeFile(downloads + "/take" + QString::number(i) + ".wav", "take")));
            caseOf.insert(items.last().id, i);
        }
        const DownloadItem ended = itemAt(writeFile(downloads + "/ended.wav", "take"));
        run.approved(items + QList<DownloadItem>{ended});
        run.ended(ended.id);
        for (const DownloadItem& item : items) {
            const auto& c = cases[caseOf.value(item.id)];
            const QString target = project + "/" + QFileInfo(item.path).fileName();
            if (c.targetTaken) writeFile(target, "the user's own");
            if (c.placing) run.placing(item.id, target);
        }
        ASSERT_TRUE(run.flush(QDeadlineTimer(5000)));
        // Cut here: nothing reached its outcome.
    }
    for (auto it = caseOf.cbegin(); it != caseOf.cend(); ++it) {
        const auto& c = cases[*it];
        const QString source = downloads + "/take" + QString::number(*it) + ".wav";
        if (c.after) c.after(source, project + "/" + QFileInfo(source).fileName());
    }

    UnfinishedFilings next(dir.path());
    const QList<UnfinishedFilings::Filing> earlier = next.takeEarlier();
    ASSERT_EQ(earlier.size(), qsizetype(std::size(cases))) << "the ended item is not among them";
    for (const UnfinishedFilings::Filing& filing : earlier) {
        ASSERT_TRUE(caseOf.contains(filing.id));
        const auto& c = cases[caseOf.value(filing.id)];
        SCOPED_TRACE(c.label);
        EXPECT_EQ(UnfinishedFilings::isLeftBehind(filing), c.leftBehind);
        EXPECT_EQ(filing.origin, QStringLiteral("https://www.soundstripe.com/songs/1"));
    }
    // Taken once: a start after this one hands none of them over again.
    ASSERT_TRUE(next.flush(QDeadlineTimer(5000)));
    EXPECT_TRUE(UnfinishedFilings(dir.path()).takeEarlier().isEmpty());
}

}  // namespace
}  // namespace kestrune::test
