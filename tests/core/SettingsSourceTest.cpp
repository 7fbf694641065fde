/*
 * Exercises a settings source that hands out unchanging snapshots of Config and saves each change
 * to a ConfigManager store. A change is a function passed to update: called on the main thread it
 * has taken effect on return, called elsewhere it is queued and runs once the main thread handles
 * its events. The tests cover both paths, and a source that is destroyed with a change still
 * queued.
 */
#include "core/ConfigManagerSettingsSource.h"

#include "core/ConfigManager.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kestrune;

TEST(SettingsSource, StartsFromTheStoreOrTheDefaults) {
    test::TempHome home;
    ConfigManager store(home.dataHome());
    EXPECT_EQ(*ConfigManagerSettingsSource(store).snapshot(), Config::defaultValue());

    Config saved = Config::defaultValue();
    saved.projectRoots = {"/Work"};
    store.save(saved);
    // Built after the save, so that the roots it shows can only come from the store.
    EXPECT_EQ(ConfigManagerSettingsSource(store).snapshot()->projectRoots, QStringList{"/Work"});
}

TEST(SettingsSource, ChangeReplacesTheSnapshotAndSaves) {
    test::TempHome home;
    ConfigManager store(home.dataHome());
    ConfigManagerSettingsSource source(store, Config::defaultValue());
    int changes = 0;
    QObject::connect(&source, &ConfigManagerSettingsSource::changed, [&] { ++changes; });

    // Held across the update to tell a replaced snapshot from one edited in place.
    const auto before = source.snapshot();
    source.update([](Config& c) { c.projectRoots.append("/Work"); });

    EXPECT_TRUE(before->projectRoots.isEmpty()) << "a snapshot never changes";
    EXPECT_EQ(source.snapshot()->projectRoots, QStringList{"/Work"});
    EXPECT_EQ(changes, 1);
    const auto stored = store.load();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->projectRoots, QStringList{"/Work"});
}

TEST(SettingsSource, ChangesFromOtherThreadsRunOnTheMainThreadAndAllLand) {
    test::TempHome home;
    ConfigManager store(home.dataHome());
    ConfigManagerSettingsSource source(store, Config::defaultValue());
    QThread* const mainThread = QThread::currentThread();
    std::atomic<bool> offMainThread{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> wentBack{false};

    // A reader that keeps taking snapshots while the writers work: they only ever move forward.
    std::thread reader([&] {
        qsizetype last = 0;
        while (!stop) {
            // The writers only append, so a shorter list than last time would mean an older
            // snapshot had followed a newer one.
            const qsizetype n = source.snapshot()->starredProjects.size();
            if (n < last) wentBack = true;
            last = n;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            // w and i are captured by value because the function may run after the loop has moved
            // on. Four writers with ten changes each make 40 entries, and a lost change would
            // leave fewer.
            for (int i = 0; i < 10; ++i)
                source.update([&, w, i](Config& c) {
                    if (QThread::currentThread() != mainThread) offMainThread = true;
                    c.starredProjects.append(QString("/p/%1-%2").arg(w).arg(i));
                });
        });
    // Joining here works only because update does not wait for the main thread, which is blocked
    // in join.
    for (auto& t : writers) t.join();

    // An EXPECT, so that a timeout still reaches the lines that stop and join the reader;
    // destroying a joinable std::thread ends the process.
    EXPECT_TRUE(test::waitFor([&] { return source.snapshot()->starredProjects.size() == 40; }));
    stop = true;
    reader.join();
    EXPECT_FALSE(offMainThread);
    EXPECT_FALSE(wentBack);
    EXPECT_EQ(store.load()->starredProjects.size(), 40);
}

TEST(SettingsSource, QueuedChangeIsDroppedWithTheSource) {
    test::TempHome home;
    ConfigManager store(home.dataHome());
    auto source = std::make_unique<ConfigManagerSettingsSource>(store, Config::defaultValue());
    // The join ensures the change is queued before the source goes, and no events have been
    // handled yet that could have run it.
    std::thread([&] { source->update([](Config& c) { c.projectRoots = {"/late"}; }); }).join();
    source.reset();
    // A change that outlived its source would run here and save /late, so the empty store shows it
    // was dropped.
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.load());
}
