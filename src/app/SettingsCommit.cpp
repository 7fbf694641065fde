/*
 * Passes each settings change to AppState's update as a closure that works on the config it is
 * handed; apart from setLanguage(), the writers go through commit(), which also rebuilds the stock
 * list.
 */
#include "app/SettingsCommit.h"

#include "app/AppState.h"

namespace kestrune {

QStringList SettingsCommit::reseededStockWebsites(const QStringList& live) {
    // With built-ins A and B, a live list of C, A, C gives A, B, C.
    QStringList sites = Config::builtInStockWebsites();
    for (const QString& site : live)
        if (!sites.contains(site)) sites.append(site);
    return sites;
}

void SettingsCommit::commit(std::function<void(Config&)> change) {
    m_state.update([change = std::move(change)](Config& config) {
        change(config);
        // Runs after the change, so a built-in site that the change removed is back within the
        // same update.
        config.stockWebsites = reseededStockWebsites(config.stockWebsites);
    });
}

void SettingsCommit::setFlag(bool Config::*field, bool value) {
    commit([field, value](Config& config) { config.*field = value; });
}

void SettingsCommit::append(QStringList Config::*list, const QString& entry) {
    commit([list, entry](Config& config) { (config.*list).append(entry); });
}

void SettingsCommit::removeEvery(QStringList Config::*list, const QString& entry) {
    commit([list, entry](Config& config) { (config.*list).removeAll(entry); });
}

void SettingsCommit::setLanguage(const QString& code) {
    m_state.update([code](Config& config) { config.appLanguage = code; });
}

}  // namespace kestrune
