/*
 * Holds the folder-name word lists, each a function-local static that is built on first use and
 * handed out by reference, so callers share one copy that lives until the process ends.
 */
#include "cardkeep/CardkeepFolderWords.h"

namespace kestrune {

// The lists are told apart by position alone: footage, audio, photos. Swapping two would still
// compile.
const MaterialWords& CardkeepFolderWords::existingProject() {
    static const MaterialWords words{
        {"footage", "raw", "materiaal", "beeldmateriaal", "video"},
        {"audio", "sound", "geluid", "production_audio"},
        {"photo", "photos", "stills", "foto", "pictures", "images"},
    };
    return words;
}

const QStringList& CardkeepFolderWords::templateRaw() {
    static const QStringList words{"raw"};
    return words;
}

const QStringList& CardkeepFolderWords::templateFootage() {
    static const QStringList words{"footage", "video", "beeldmateriaal"};
    return words;
}

const QStringList& CardkeepFolderWords::templateAudio() {
    static const QStringList words{"audio", "sound", "geluid"};
    return words;
}

const QStringList& CardkeepFolderWords::templatePhotos() {
    static const QStringList words{"photo", "stills", "foto", "pictures", "images"};
    return words;
}

}  // namespace kestrune
