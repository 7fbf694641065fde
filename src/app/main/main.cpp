#include "core/ConfigManager.h"

#include <QCoreApplication>
#include <cstdio>

// Until the application shell exists: prepare the application folder, load the settings (the
// defaults when there are none or they cannot be read), save them back and say where they are.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    kestrune::ConfigManager& store = kestrune::ConfigManager::shared();
    const kestrune::Config config = store.load().value_or(kestrune::Config::defaultValue());
    store.save(config);
    std::printf("%s\n", qPrintable(store.configURL()));
    return 0;
}
