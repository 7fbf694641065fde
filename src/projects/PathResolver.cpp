#include "projects/PathResolver.h"

#include "core/Localization.h"
#include "core/PathChecks.h"
#include "projects/FolderNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <initializer_list>
#include <system_error>

namespace kestrune {

namespace {

using FolderResult = Result<QString, PathResolverError>;

bool containsAny(const QString& lower, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (lower.contains(QLatin1String(part))) return true;
    return false;
}

// Folders an editor makes beside its project file; the main folder is above them.
bool isEditorFolderName(const QString& name) {
    const QString lower = name.toLower();
    return containsAny(lower, {"adobe", "premiere", "davinci", "resolve", "audio previews", "auto-save"}) ||
           lower.startsWith(QLatin1String("01_"));
}

// Editor caches and hidden folders are never searched inside.
bool isSkippedForDescent(const QString& name) {
    const QString lower = name.toLower();
    return containsAny(lower, {"adobe", "premiere", "davinci", "resolve", "auto-save", "audio previews"}) ||
           lower.startsWith(QLatin1String("01_")) || lower.startsWith(u'.');
}

bool hasMainFolderMarker(const QStringList& subfolders) {
    for (const QString& name : subfolders) {
        for (const char* prefix : {"02_", "03_", "04_", "05_", "06_"})
            if (name.startsWith(QLatin1String(prefix))) return true;
        const QString lower = name.toLower();
        if (lower == u"muziek" || lower == u"audio" || lower == u"music") return true;
    }
    return false;
}

QString parentPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

std::filesystem::path nativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

PathResolverError makeError(PathResolverError::Kind kind, const QString& subject, const QString& reason = {}) {
    return {kind, subject, reason};
}

// Subfolder names come from labels, categories and typed names: one plain folder name each.
// A name of only spaces counts as no subfolder, like an empty one.
Result<QString, PathResolverError> checkedSubfolder(const QString& subfolder) {
    using R = Result<QString, PathResolverError>;
    if (subfolder.trimmed().isEmpty()) return QString();
    auto checked = PathChecks::component(subfolder);
    if (!checked)
        return R::failure(makeError(PathResolverError::Kind::refusedName, subfolder, checked.error().message()));
    return *checked;
}

// A mapping path such as "Audio/Music": empty pieces dropped, each other piece one plain name.
Result<QStringList, PathResolverError> checkedMappingPieces(const QString& mappingPath) {
    using R = Result<QStringList, PathResolverError>;
    QStringList pieces;
    for (const QString& piece : mappingPath.split(u'/', Qt::SkipEmptyParts)) {
        auto checked = PathChecks::component(piece);
        if (!checked)
            return R::failure(
                makeError(PathResolverError::Kind::refusedName, mappingPath, checked.error().message()));
        pieces.append(*checked);
    }
    return pieces;
}

std::map<QString, QStringList> builtInLanguageMapping() {
    return {
        {"Audio", {"03_Audio", "Audio"}},
        {"Music", {"01_Music", "Muziek"}},
        {"SFX", {"04_SFX", "02_SFX", "SFX", "Geluidseffecten"}},
        {"VO", {"03_VO", "VoiceOver"}},
        {"Visuals", {"04_Visuals", "Visuals"}},
        {"Graphics", {"01_Graphics", "Graphics"}},
        {"MotionGraphics", {"02_MotionGraphics", "MotionGraphics"}},
        {"Stills", {"03_Stills", "Stills"}},
        {"Grade", {"04_Grade", "Grade"}},
        {"VFX", {"05_VFX", "VFX"}},
    };
}

const QString kFootageKey = QStringLiteral("Footage");
const QStringList kFootageNames = {"Footage", "Raw", "Materiaal"};
const QString kStockFootageName = QStringLiteral("StockFootage");

QString musicModeFolderName(MusicMode mode) {
    return mode == MusicMode::genre ? QStringLiteral("Genre") : QStringLiteral("Mood");
}

}  // namespace

QString PathResolverError::message() const {
    const Localization& strings = Localization::shared();
    switch (kind) {
    case Kind::unknownAssetType: return strings.text(QStringLiteral("path.error.unknown_type"));
    case Kind::noProjectFolder: return strings.format(QStringLiteral("path.error.no_project_folder %@"), {subject});
    case Kind::refusedName: return strings.format(QStringLiteral("path.error.refused_name %@ %@"), {subject, reason});
    case Kind::outsideProject: return strings.format(QStringLiteral("path.error.outside_project %@"), {subject});
    case Kind::cannotCreateFolder:
        return strings.format(QStringLiteral("path.error.cannot_create %@ %@"), {subject, reason});
    case Kind::missingFolder: return strings.format(QStringLiteral("path.error.missing_folder %@"), {subject});
    }
    return {};
}

PathResolver::PathResolver(FolderSettingsReader folderSettings)
    : m_folderSettings(std::move(folderSettings)),
      m_languageMapping(builtInLanguageMapping()),
      m_youtube4KSubfolderName(QStringLiteral("4KYoutube downloader")) {}

PathResolver::PathResolver(const SettingsSource& settings)
    : PathResolver([&settings] {
          const auto config = settings.snapshot();
          return DeployConfig{config->folderStructurePreset, config->customFolderTemplate};
      }) {}

QString PathResolver::normalizeFolderName(const QString& name) { return kestrune::normalizeFolderName(name); }

QStringList PathResolver::folderNames(const QString& key) const {
    const auto it = m_languageMapping.find(key);
    if (it != m_languageMapping.end()) return it->second;
    return key == kFootageKey ? kFootageNames : QStringList{key};
}

Result<TargetFolder, PathResolverError> PathResolver::resolveTarget(const ProjectInfo& project,
                                                                    AssetType assetType,
                                                                    const QString& subfolder,
                                                                    MusicMode musicMode,
                                                                    std::optional<DetectedSource> source) const {
    using R = Result<TargetFolder, PathResolverError>;
    auto folder = resolve(project, assetType, subfolder, musicMode, source, true);
    if (!folder) return R::failure(folder.error());
    return TargetFolder{QUrl::fromLocalFile(*folder), *folder};
}

std::optional<QString> PathResolver::findTargetFolder(const ProjectInfo& project, AssetType assetType,
                                                      MusicMode musicMode, std::optional<DetectedSource> source) const {
    auto folder = resolve(project, assetType, QString(), musicMode, source, false);
    if (!folder) return std::nullopt;
    return *folder;
}

FolderResult PathResolver::resolve(const ProjectInfo& project, AssetType assetType, const QString& subfolder,
                                   MusicMode musicMode, std::optional<DetectedSource> source, bool create) const {
    const DeployConfig settings = m_folderSettings ? m_folderSettings() : DeployConfig{};
    // A relative path would land files wherever the program was started.
    if (!QDir::isAbsolutePath(project.projectPath))
        return FolderResult::failure(makeError(PathResolverError::Kind::noProjectFolder, project.projectPath));
    const QString main = findProjectMainFolder(project.projectPath, project.rootPath);
    if (!QDir::isAbsolutePath(main))
        return FolderResult::failure(makeError(PathResolverError::Kind::noProjectFolder, project.rootPath));

    FolderResult folder = QString();
    if (settings.folderStructurePreset == FolderStructurePreset::flat)
        folder = main;
    else if (settings.folderStructurePreset == FolderStructurePreset::custom && settings.customFolderTemplate)
        folder = resolveTargetWithCustomTemplate(main, assetType, subfolder, musicMode,
                                                 *settings.customFolderTemplate, create);
    else
        folder = resolveStandard(main, assetType, subfolder, musicMode, source, create);
    if (!folder) return folder;
    if (!PathChecks::liesInside(*folder, main))
        return FolderResult::failure(makeError(PathResolverError::Kind::outsideProject, *folder));
    return folder;
}

FolderResult PathResolver::resolveStandard(const QString& main, AssetType assetType, const QString& subfolder,
                                           MusicMode musicMode, std::optional<DetectedSource> source,
                                           bool create) const {
    // Every name is checked before the first folder is made.
    auto sub = QString();
    if (assetType == AssetType::music || assetType == AssetType::sfx) {
        auto checked = checkedSubfolder(subfolder);
        if (!checked) return FolderResult::failure(checked.error());
        sub = *checked;
    }

    auto audioFolder = [&]() -> FolderResult {
        if (auto existing = findExistingAudioFolder(main)) return *existing;
        return findOrCreateFolder(main, folderNames("Audio"), main, create);
    };
    auto visualsFolder = [&]() { return findOrCreateFolder(main, folderNames("Visuals"), main, create); };

    switch (assetType) {
    case AssetType::music: {
        auto audio = audioFolder();
        if (!audio || sub.isEmpty()) return audio;
        auto modeFolder = findOrCreateFolder(*audio, {musicModeFolderName(musicMode)}, main, create);
        if (!modeFolder) return modeFolder;
        return findOrCreateFolder(*modeFolder, {sub}, main, create);
    }
    case AssetType::vo: {
        auto audio = audioFolder();
        if (!audio) return audio;
        return findOrCreateFolder(*audio, folderNames("VO"), main, create);
    }
    case AssetType::sfx: {
        auto sfx = findOrCreateFolder(main, folderNames("SFX"), main, create);
        if (!sfx || sub.isEmpty()) return sfx;
        return findOrCreateFolder(*sfx, {sub}, main, create);
    }
    case AssetType::footage: return findOrCreateFolder(main, folderNames(kFootageKey), main, create);
    case AssetType::motionGraphic:
    case AssetType::graphic: {
        auto visuals = visualsFolder();
        if (!visuals) return visuals;
        return findOrCreateFolder(*visuals, folderNames("Graphics"), main, create);
    }
    case AssetType::stockFootage: {
        auto visuals = visualsFolder();
        if (!visuals) return visuals;
        const bool fromVideoDownloader = source == DetectedSource::youtube4K;
        return findOrCreateFolder(*visuals, {fromVideoDownloader ? m_youtube4KSubfolderName : kStockFootageName},
                                  main, create);
    }
    case AssetType::unknown: break;
    }
    return FolderResult::failure(makeError(PathResolverError::Kind::unknownAssetType, rawValue(assetType)));
}

FolderResult PathResolver::resolveTargetWithCustomTemplate(const QString& main, AssetType assetType,
                                                           const QString& subfolder, MusicMode musicMode,
                                                           const CustomFolderTemplate& folderTemplate,
                                                           bool create) const {
    const FolderTypeMapping& mapping = folderTemplate.mapping;
    std::optional<QString> mappingPath;
    QStringList fallbackNames;
    switch (assetType) {
    case AssetType::music: mappingPath = mapping.musicPath; fallbackNames = folderNames("Music"); break;
    case AssetType::sfx: mappingPath = mapping.sfxPath; fallbackNames = folderNames("SFX"); break;
    case AssetType::vo: mappingPath = mapping.voPath; fallbackNames = folderNames("VO"); break;
    case AssetType::footage:
        // A present but empty raw-footage path still wins over the stock-footage path.
        mappingPath = mapping.rawFootagePath ? mapping.rawFootagePath : mapping.stockFootagePath;
        fallbackNames = folderNames(kFootageKey);
        break;
    case AssetType::motionGraphic:
        mappingPath = mapping.motionGraphicsPath;
        fallbackNames = folderNames("MotionGraphics");
        break;
    case AssetType::graphic: mappingPath = mapping.graphicsPath; fallbackNames = folderNames("Graphics"); break;
    case AssetType::stockFootage: mappingPath = mapping.stockFootagePath; fallbackNames = {kStockFootageName}; break;
    case AssetType::unknown:
        return FolderResult::failure(makeError(PathResolverError::Kind::unknownAssetType, rawValue(assetType)));
    }

    if (!mappingPath || mappingPath->isEmpty()) return findOrCreateFolder(main, fallbackNames, main, create);

    // Every name is checked before the first folder is made.
    auto pieces = checkedMappingPieces(*mappingPath);
    if (!pieces) return FolderResult::failure(pieces.error());
    auto sub = QString();
    if (assetType == AssetType::music || assetType == AssetType::sfx) {
        auto checked = checkedSubfolder(subfolder);
        if (!checked) return FolderResult::failure(checked.error());
        sub = *checked;
    }

    FolderResult folder = main;
    for (const QString& piece : *pieces) {
        folder = findOrCreateFolder(*folder, {piece}, main, create);
        if (!folder) return folder;
    }
    if (sub.isEmpty()) return folder;
    if (assetType == AssetType::music) {
        folder = findOrCreateFolder(*folder, {musicModeFolderName(musicMode)}, main, create);
        if (!folder) return folder;
    }
    return findOrCreateFolder(*folder, {sub}, main, create);
}

FolderResult PathResolver::findOrCreateFolder(const QString& parent, const QStringList& names,
                                              const QString& main, bool create) const {
    QStringList normalized;
    for (const QString& name : names) normalized.append(normalizeFolderName(name));
    if (auto existing = findExistingFolder(parent, normalized, kSearchDepth)) return *existing;

    auto make = [&](const QString& folder) -> FolderResult {
        if (!create) return FolderResult::failure(makeError(PathResolverError::Kind::missingFolder, folder));
        if (!PathChecks::liesInside(folder, main))
            return FolderResult::failure(makeError(PathResolverError::Kind::outsideProject, folder));
        std::error_code error;
        std::filesystem::create_directories(nativePath(folder), error);
        if (!error && !QFileInfo(folder).isDir()) error = std::make_error_code(std::errc::file_exists);
        if (error)
            return FolderResult::failure(makeError(PathResolverError::Kind::cannotCreateFolder, folder,
                                                   QString::fromStdString(error.message())));
        return folder;
    };

    for (const QString& name : names) {
        const QString candidate = childPath(parent, name);
        const QFileInfo info(candidate);  // follows links, so a linked folder counts as a folder
        if (!info.exists()) return make(candidate);
        if (info.isDir()) return candidate;
    }
    // Every name is taken by a file: report the error of the first.
    return make(childPath(parent, names.value(0)));
}

std::optional<QString> PathResolver::findExistingFolder(const QString& folder, const QStringList& normalizedNames,
                                                        int maxDepth) {
    const QStringList subfolders = subfolderNames(folder).value_or(QStringList());
    for (const QString& name : subfolders) {
        const QString normalized = normalizeFolderName(name);
        if (normalizedNames.contains(normalized)) return childPath(folder, name);
        // Short names such as "vo" match only exactly.
        if (normalized.size() <= 2) continue;
        for (const QString& wanted : normalizedNames)
            if (wanted.size() > 2 && (normalized.contains(wanted) || wanted.contains(normalized)))
                return childPath(folder, name);
    }
    if (maxDepth < 1) return std::nullopt;
    for (const QString& name : subfolders) {
        if (isSkippedForDescent(name)) continue;
        if (auto found = findExistingFolder(childPath(folder, name), normalizedNames, maxDepth - 1)) return found;
    }
    return std::nullopt;
}

std::optional<QString> PathResolver::findExistingAudioFolder(const QString& main) {
    for (const QString& name : subfolderNames(main).value_or(QStringList())) {
        const QString lower = name.toLower();
        if (containsAny(lower, {"adobe", "premiere", "davinci", "resolve", "preview", "auto-save"}) ||
            lower.startsWith(QLatin1String("01_")))
            continue;
        if (lower == u"muziek" || lower == u"audio" || lower == u"music" || lower.startsWith(QLatin1String("03_")))
            return childPath(main, name);
    }
    return std::nullopt;
}

QString PathResolver::findProjectMainFolder(const QString& projectPath, const QString& configuredRootPath) {
    const QString root = QDir::cleanPath(configuredRootPath);
    if (projectPath.startsWith(kResolveProjectPrefix)) return root;

    // A folder project holds its own files; a project file lies in the folder that holds them.
    const QString project = QDir::cleanPath(projectPath);
    const QString containing = QFileInfo(project).isDir() ? project : parentPath(project);
    QString current = containing;
    while (current != u"/") {
        // Whole components: a root "/Projects" does not hold "/Projects2".
        if (!PathChecks::liesInside(current, root)) return containing;
        const QString parent = parentPath(current);
        if (const auto subfolders = subfolderNames(current)) {
            if (isEditorFolderName(lastComponent(current)) && parent != current &&
                PathChecks::liesInside(parent, root))
                return parent;
            if (hasMainFolderMarker(*subfolders)) return current;
        }
        if (parent == current) break;
        current = parent;
    }
    // The root holds every folder up to "/": take the first folder above the project that the editor
    // did not make.
    for (QString folder = containing; folder != u"/"; folder = parentPath(folder))
        if (!isEditorFolderName(lastComponent(folder))) return folder;
    return containing;
}

QString PathResolver::previewRelativePath(const ProjectInfo& project, AssetType assetType,
                                          const QString& subfolder, MusicMode musicMode,
                                          const QString& sfxCategory) const {
    QStringList parts{project.name};
    switch (assetType) {
    case AssetType::music:
        parts << "Audio" << "Music";
        if (!subfolder.isEmpty()) parts << musicModeFolderName(musicMode) << subfolder;
        break;
    case AssetType::sfx:
        parts << "SFX";
        if (!sfxCategory.isEmpty()) parts << sfxCategory;
        else if (!subfolder.isEmpty()) parts << subfolder;
        break;
    case AssetType::vo: parts << "Audio" << "VO"; break;
    case AssetType::footage: parts << "Footage"; break;
    case AssetType::motionGraphic:
    case AssetType::graphic: parts << "Visuals" << "Graphics"; break;
    case AssetType::stockFootage: parts << "Visuals" << kStockFootageName; break;
    case AssetType::unknown: return QString();
    }
    return parts.join(kPreviewSeparator);
}

}  // namespace kestrune
