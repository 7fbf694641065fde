#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace kestrune {

// config.json's text with the synced-file keys of its folder syncs taken out. Those keys are most
// of a large file (100,000 of them is common), and reading them straight into sets, past the JSON
// document, is what keeps the settings load at start short.
struct SyncedFileKeys {
    QByteArray rest;  // the text with each key array emptied to "[]"
    // The keys by position in "folderSyncs"; none for a sync without a key array.
    std::vector<std::optional<QSet<QString>>> bySync;

    // Gives none when the text holds anything this reader does not take on itself (a key with an
    // escape or a non-ASCII character, an element that is not a string, text that is not JSON):
    // the general parser then reads the whole text and decides.
    static std::optional<SyncedFileKeys> lift(const QByteArray& text);
};

}  // namespace kestrune
