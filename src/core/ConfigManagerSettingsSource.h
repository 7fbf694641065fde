#pragma once

#include "core/SettingsSource.h"

#include <QMutex>
#include <QObject>

namespace kestrune {

class ConfigManager;

// Settings held here and saved with a ConfigManager alone; serves tests, and the program until the
// application state owns the settings. Lives on the thread that creates it (the main thread).
class ConfigManagerSettingsSource : public QObject, public SettingsSource {
    Q_OBJECT
public:
    // Starts from the stored settings, or the defaults when there are none.
    explicit ConfigManagerSettingsSource(ConfigManager& store, QObject* parent = nullptr);
    ConfigManagerSettingsSource(ConfigManager& store, Config initial, QObject* parent = nullptr);

    std::shared_ptr<const Config> snapshot() const override;
    // Runs at once on the owner's thread, else queued to it.
    void update(Change change) override;

signals:
    // After a change has been applied and saved; on the owner's thread.
    void changed();

private:
    void apply(const Change& change);

    ConfigManager& m_store;
    mutable QMutex m_mutex;
    std::shared_ptr<const Config> m_snapshot;
};

}  // namespace kestrune
