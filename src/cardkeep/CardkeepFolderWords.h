#pragma once

#include "projects/PathResolver.h"

#include <QStringList>

namespace kestrune {

// The words the card offload knows its folders by, lower case. Whether a folder's name holds one is
// asked of the folder rules (folder_roles::holdsMaterialWord), among the folders whose role in the
// project may take material.
class CardkeepFolderWords {
public:
    // In an existing project: footage, audio and photos.
    static const MaterialWords& existingProject();
    // In a custom structure: raw footage first, then the other footage words.
    static const QStringList& templateRaw();
    static const QStringList& templateFootage();
    static const QStringList& templateAudio();
    static const QStringList& templatePhotos();
};

}  // namespace kestrune
