#include "projects/PathResolver.h"

#include "core/Localization.h"
#include "core/PathChecks.h"
#include "projects/FolderNames.h"
#include "projects/ProjectMainFolder.h"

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

// Editor caches and hidden folders are never searched inside.
bool isSkippedForDescent(const QString& name) {
    const QString lower = name.toLower();
    return containsAny(lower, {"adobe", "premiere", "davinci", "resolve", "auto-save", "audio previews"}) ||
           lower.startsWith(QLatin1String("01_")) || lower.startsWith(u'.');
}

QString parentPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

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

PlacementRequest PlacementRequest::forItem(const DownloadItem& item, const ProjectInfo& project,
                                           const Config& config) {
    PlacementRequest request;
    request.project = project;
    request.assetType = item.predictedType;
    request.subfolder = item.targetSubfolder;
    request.mood = item.predictedMood;
    request.genre = item.predictedGenre;
    request.sfxCategory = item.predictedSfxCategory;
    request.musicMode = config.musicClassification;
    request.useSfxSubfolders = config.useSfxSubfolders;
    request.source = item.detectedSource;
    return request;
}

Result<TargetFolder, PathResolverError> PathResolver::resolveTarget(const ProjectInfo& project,
                                                                    AssetType assetType,
                                                                    const QString& subfolder,
                                                                    MusicMode musicMode,
                                                                    std::optional<DetectedSource> source) const {
    using R = Result<TargetFolder, PathResolverError>;
    auto folder = resolve(folderSettings(), project, assetType, subfolder, musicMode, source, true);
    if (!folder) return R::failure(folder.error());
    return TargetFolder{QUrl::fromLocalFile(*folder), *folder};
}

std::optional<QString> PathResolver::findTargetFolder(const ProjectInfo& project, AssetType assetType,
                                                      MusicMode musicMode, std::optional<DetectedSource> source) const {
    auto folder = resolve(folderSettings(), project, assetType, QString(), musicMode, source, false);
    if (!folder) return std::nullopt;
    return *folder;
}

Result<PlacementDecision, PathResolverError> PathResolver::decideDestination(const PlacementRequest& request,
                                                                              PlacementMode mode) const {
    using R = Result<PlacementDecision, PathResolverError>;
    const AssetType type = request.assetType;
    std::optional<QString> subfolder = request.subfolder;
    if (!subfolder && type == AssetType::music)
        subfolder = request.musicMode == MusicMode::genre ? request.genre : request.mood;
    else if (!subfolder && type == AssetType::sfx && request.useSfxSubfolders)
        subfolder = request.sfxCategory;

    // Music and sound effects are filed by subfolder in the walk itself; the other types get it as
    // one plain folder below theirs.
    const bool walkFilesSubfolder = type == AssetType::music || type == AssetType::sfx;
    const DeployConfig settings = folderSettings();
    QString main;
    auto folder = resolve(settings, request.project, type, walkFilesSubfolder ? subfolder.value_or(QString()) : QString(),
                          request.musicMode, request.source, mode == PlacementMode::create, &main);
    if (!folder) return R::failure(folder.error());
    QString destination = *folder;
    if (!walkFilesSubfolder && subfolder && !subfolder->trimmed().isEmpty() &&
        settings.folderStructurePreset != FolderStructurePreset::flat) {
        auto name = checkedSubfolder(*subfolder);
        if (!name) return R::failure(name.error());
        destination = childPath(destination, *name);
        if (!PathChecks::liesInside(destination, main))
            return R::failure(makeError(PathResolverError::Kind::outsideProject, destination));
    }
    return PlacementDecision{destination, subfolder, lineBelow(request.project.name, main, destination)};
}

std::optional<QString> PathResolver::destinationPreview(const DownloadItem& item, const Config& config) const {
    if (!item.targetProject) return std::nullopt;
    if (item.targetPath) return destinationLine(*item.targetProject, parentPath(QDir::cleanPath(*item.targetPath)));
    if (item.predictedType == AssetType::unknown) return std::nullopt;
    const auto decision =
        decideDestination(PlacementRequest::forItem(item, *item.targetProject, config), PlacementMode::plan);
    if (!decision) return std::nullopt;
    return decision->line;
}

QString PathResolver::destinationLine(const ProjectInfo& project, const QString& folder) {
    return lineBelow(project.name, findProjectMainFolder(project.projectPath, project.rootPath), folder);
}

QString PathResolver::lineBelow(const QString& projectName, const QString& main, const QString& folder) {
    QStringList parts{projectName};
    const QString cleaned = QDir::cleanPath(folder);
    if (PathChecks::liesInside(cleaned, main)) {
        const QString cleanedMain = QDir::cleanPath(main);
        parts += cleaned.mid(cleanedMain.size()).split(u'/', Qt::SkipEmptyParts);
    } else {
        parts.append(cleaned);  // outside the project: the whole path, so nothing is hidden
    }
    return parts.join(kPreviewSeparator);
}

DeployConfig PathResolver::folderSettings() const { return m_folderSettings ? m_folderSettings() : DeployConfig{}; }

FolderResult PathResolver::resolve(const DeployConfig& settings, const ProjectInfo& project, AssetType assetType,
                                   const QString& subfolder, MusicMode musicMode,
                                   std::optional<DetectedSource> source, bool create, QString* mainOut) const {
    // A relative path would land files wherever the program was started.
    if (!QDir::isAbsolutePath(project.projectPath))
        return FolderResult::failure(makeError(PathResolverError::Kind::noProjectFolder, project.projectPath));
    const QString main = findProjectMainFolder(project.projectPath, project.rootPath);
    if (!QDir::isAbsolutePath(main))
        return FolderResult::failure(makeError(PathResolverError::Kind::noProjectFolder, project.rootPath));
    if (mainOut) *mainOut = main;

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
        if (!PathChecks::liesInside(folder, main))
            return FolderResult::failure(makeError(PathResolverError::Kind::outsideProject, folder));
        if (!create) return folder;  // the plan: where it would be made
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
    if (!create) {
        const QString first = childPath(parent, names.value(0));
        return FolderResult::failure(makeError(PathResolverError::Kind::cannotCreateFolder, first,
                                               QString::fromStdString(std::make_error_code(std::errc::file_exists).message())));
    }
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
    return kestrune::findProjectMainFolder(projectPath, configuredRootPath);
}

}  // namespace kestrune
