#pragma once

#include "core/SettingsSource.h"

#include <memory>
#include <mutex>

namespace kestrune::test {

// Settings held in memory: a change applies at once. Safe from any thread.
class MemorySettings : public SettingsSource {
public:
    explicit MemorySettings(Config config = Config::defaultValue())
        : m_config(std::make_shared<const Config>(std::move(config))) {}

    std::shared_ptr<const Config> snapshot() const override {
        std::lock_guard lock(m_mutex);
        return m_config;
    }
    void update(Change change) override {
        std::lock_guard lock(m_mutex);
        Config next = *m_config;
        change(next);
        m_config = std::make_shared<const Config>(std::move(next));
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const Config> m_config;
};

}  // namespace kestrune::test
