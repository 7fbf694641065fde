#pragma once

#include "core/Config.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kestrune {

class AppState;

// How the settings screens write: one field at a time into the live settings, through the
// state's update (one shared save), never from a copy of the whole record, so a change made
// elsewhere while a window is open survives. Lists change entry by entry. Every commit also puts
// the built-in stock sites back at the head of the stock list, the way a newer built-in site
// reaches a settings file written by an older version. Main thread.
class SettingsCommit {
public:
    explicit SettingsCommit(AppState& state) : m_state(state) {}

    void commit(std::function<void(Config&)> change);
    void setFlag(bool Config::*field, bool value);
    // Appends `entry` to the list, as given.
    void append(QStringList Config::*list, const QString& entry);
    // Removes every entry equal to `entry` (exact text).
    void removeEvery(QStringList Config::*list, const QString& entry);
    // The interface language alone: nothing else of the settings is rewritten.
    void setLanguage(const QString& code);

    // The built-in stock sites, then the other entries of `live` in their order, each once.
    static QStringList reseededStockWebsites(const QStringList& live);

    AppState& state() const { return m_state; }

private:
    AppState& m_state;
};

}  // namespace kestrune
