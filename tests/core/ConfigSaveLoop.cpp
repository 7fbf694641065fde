// Child process of the settings crash test: saves settings in a loop until it is killed.
// Prints "saved" once the first save is complete.
#include "core/ConfigManager.h"

#include <QElapsedTimer>
#include <cstdio>

using namespace kestrune;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    ConfigManager manager(QString::fromLocal8Bit(argv[1]));
    Config config = Config::defaultValue();
    FolderSync sync{newUuid(), "/watched", "/project.prproj", "", true, std::nullopt, {}};
    for (int i = 0; i < 20000; ++i) sync.syncedFileHashes.insert(QString::number(i).repeated(8).left(64));
    config.folderSyncs.append(sync);

    QElapsedTimer clock;
    clock.start();
    // Bounded, so a test runner that dies never leaves it running for long.
    for (std::int64_t round = 0; clock.elapsed() < 60000; ++round) {
        config.recentProjectsCacheSize = round;
        config.folderSyncs.first().syncedFileHashes.insert("round-" + QString::number(round));
        manager.save(config);
        if (round == 0) {
            std::puts("saved");
            std::fflush(stdout);
        }
    }
    return 0;
}
