// Save and load of settings whose folder syncs hold 100,000 synced-file keys.
#include "core/ConfigManager.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kestrune;

int main() {
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    ConfigManager manager(dir.path());

    Config config = Config::defaultValue();
    constexpr int kSyncs = 4;
    constexpr int kKeys = 100000;
    for (int s = 0; s < kSyncs; ++s)
        config.folderSyncs.append(FolderSync{newUuid(), "/media/footage/" + QString::number(s), "/projects/p.prproj",
                                             "Footage", true, now(), {}});
    for (int i = 0; i < kKeys; ++i) {
        const QByteArray key = QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Sha256).toHex();
        config.folderSyncs[i % kSyncs].syncedFileHashes.insert(QString::fromLatin1(key));
    }

    constexpr int kRuns = 21;
    std::vector<double> saves, loads;
    std::optional<Config> loaded;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        manager.save(config);
        saves.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        loaded = manager.load();
        loads.push_back(timer.nsecsElapsed() / 1e6);
    }
    if (!loaded || *loaded != config) {
        std::fprintf(stderr, "loaded settings differ from the saved ones\n");
        return 1;
    }
    std::sort(saves.begin(), saves.end());
    std::sort(loads.begin(), loads.end());
    const qint64 size = QFileInfo(manager.configURL()).size();
    std::printf("config.json with %d synced-file keys (%.1f MB), %d runs\n", kKeys, size / 1e6, kRuns);
    std::printf("save: best %.1f ms, median %.1f ms, worst %.1f ms (target < 100 ms)\n", saves.front(),
                saves[kRuns / 2], saves.back());
    std::printf("load: best %.1f ms, median %.1f ms, worst %.1f ms (target < 100 ms)\n", loads.front(),
                loads[kRuns / 2], loads.back());
    return saves[kRuns / 2] < 100 && loads[kRuns / 2] < 100 ? 0 : 1;
}
