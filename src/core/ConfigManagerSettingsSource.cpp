#include "core/ConfigManagerSettingsSource.h"

#include "core/ConfigManager.h"

#include <QThread>

namespace kestrune {

ConfigManagerSettingsSource::ConfigManagerSettingsSource(ConfigManager& store, QObject* parent)
    : ConfigManagerSettingsSource(store, store.load().value_or(Config::defaultValue()), parent) {}

ConfigManagerSettingsSource::ConfigManagerSettingsSource(ConfigManager& store, Config initial, QObject* parent)
    : QObject(parent), m_store(store), m_snapshot(std::make_shared<const Config>(std::move(initial))) {}

std::shared_ptr<const Config> ConfigManagerSettingsSource::snapshot() const {
    QMutexLocker lock(&m_mutex);
    return m_snapshot;
}

void ConfigManagerSettingsSource::update(Change change) {
    if (!change) return;
    if (QThread::currentThread() == thread()) {
        apply(change);
        return;
    }
    // Dropped when this object is gone before the main thread gets to it.
    QMetaObject::invokeMethod(this, [this, change = std::move(change)] { apply(change); }, Qt::QueuedConnection);
}

void ConfigManagerSettingsSource::apply(const Change& change) {
    // Only this thread writes, so copying outside the lock cannot miss another change.
    Config next = *snapshot();
    change(next);
    auto replacement = std::make_shared<const Config>(std::move(next));
    {
        QMutexLocker lock(&m_mutex);
        m_snapshot = replacement;
    }
    m_store.save(*replacement);
    emit changed();
}

}  // namespace kestrune
