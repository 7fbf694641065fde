#include "projects/PathResolver.h"

#include "core/Localization.h"
#include "core/PathChecks.h"
#include "projects/FolderNames.h"
#include "projects/ProjectMainFolder.h"
#include "projects/TemplateDeployer.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QSet>

#include <cstring>
#include <initializer_list>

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

// A stock site's genre or mood ("Hip Hop / Rap") or a sound-effect category names one folder: the
// characters a folder name cannot hold become "_", and a name of dots only is no folder name.
QString labelFolderName(const QString& label) {
    QString name = label;
    name.replace(u'/', u'_');
    name.replace(QChar(u'\0'), u'_');
    if (!name.isEmpty() && name.count(u'.') == name.size()) name.fill(u'_');
    return name;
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
const QString kYoutube4KName = QStringLiteral("4KYoutube downloader");

// Every name the placement files a type under, whole: "stockfootage", "graphics", "sfx".
bool namesAType(const QString& name) {
    static const QSet<QString> names = [] {
        QSet<QString> all{bareFolderName(kStockFootageName), bareFolderName(kYoutube4KName)};
        for (const QString& name : kFootageNames) all.insert(bareFolderName(name));
        for (const auto& [key, list] : builtInLanguageMapping())
            for (const QString& name : list) all.insert(bareFolderName(name));
        return all;
    }();
    return names.contains(bareFolderName(name));
}

// `wanted` (normalised) stands in `name` as whole words: "VoiceOver Takes" and "Footage Day 2"
// hold "voiceover" and "footage"; "Crawford" does not hold "raw", nor "Drawings".
bool holdsWords(const QString& name, const QString& wanted) {
    const QString lower = name.toLower();
    if (lower.size() != name.size()) return lower.contains(wanted);  // a letter whose lower case is longer
    const auto wordStart = [&](qsizetype i) {
        return i == 0 || !name.at(i - 1).isLetter() || (name.at(i - 1).isLower() && name.at(i).isUpper());
    };
    const auto wordEnd = [&](qsizetype end) {
        return end == name.size() || !name.at(end).isLetter() || (name.at(end - 1).isLower() && name.at(end).isUpper());
    };
    for (qsizetype i = lower.indexOf(wanted); i >= 0; i = lower.indexOf(wanted, i + 1))
        if (wordStart(i) && wordEnd(i + wanted.size())) return true;
    return false;
}

// The main folder holds the folders of the program's own structure, as the file-manager action and
// the card offload lay it out ("01_Adobe", "02_Footage", "03_Audio", "04_Graphics"...).
bool isLaidOutWithTheStandardStructure(const QString& main) {
    QSet<QString> present;
    for (const QString& name : subfolderNames(main).value_or(QStringList())) present.insert(name.toLower());
    int found = 0;
    for (const TemplateDeployer::StandardEntry& entry : TemplateDeployer::standardTemplate())
        if (present.contains(entry.name.toLower())) ++found;
    return found >= 4;
}

// The structure's folder of that name ("footage": "02_Footage").
QString structureFolderName(const QString& bareName) {
    for (const TemplateDeployer::StandardEntry& entry : TemplateDeployer::standardTemplate())
        if (bareFolderName(entry.name) == bareName) return entry.name;
    return {};
}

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
    // The user's own choice is checked as typed; a label is made into a folder name.
    std::optional<QString> subfolder = request.subfolder;
    std::optional<QString> label;
    if (!subfolder && type == AssetType::music)
        label = request.musicMode == MusicMode::genre ? request.genre : request.mood;
    else if (!subfolder && type == AssetType::sfx && request.useSfxSubfolders)
        label = request.sfxCategory;
    if (label) subfolder = labelFolderName(*label);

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

std::optional<QString> PathResolver::binPathBelowMain(const ProjectInfo& project, const QString& folder) {
    const QString cleaned = QDir::cleanPath(folder);
    const QString main = findProjectMainFolder(project.projectPath, project.rootPath);
    if (!QDir::isAbsolutePath(main) || !PathChecks::isUnder(cleaned, main)) return std::nullopt;
    if (cleaned == main) return cleaned.mid(cleaned.lastIndexOf(u'/') + 1);
    return QDir(main).relativeFilePath(cleaned);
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

    // A project laid out with the program's own structure keeps it: each type goes to the
    // structure's folder for it ("02_Footage", "03_Audio", "04_Graphics") or below the nearest one
    // it has (sound effects and voice-over in the audio folder, stock footage in the footage
    // folder), and a folder is made only where the structure has none. Other projects get the
    // standard layout: an existing folder of the type wherever it lies, else a new one in its place.
    const bool structured = isLaidOutWithTheStandardStructure(main);
    const auto withStructureName = [&](const QString& bareName, const QStringList& names) {
        return structured ? QStringList{structureFolderName(bareName)} + names : names;
    };
    auto audioFolder = [&]() -> FolderResult {
        if (auto existing = findExistingAudioFolder(main)) return *existing;
        return findOrCreateFolder(main, folderNames("Audio"), main, create);
    };
    auto footageFolder = [&]() {
        return findOrCreateFolder(main, withStructureName(QStringLiteral("footage"), kFootageNames), main, create);
    };
    auto visualsFolder = [&]() { return findOrCreateFolder(main, folderNames("Visuals"), main, create); };
    // An existing folder of the type anywhere in the project, else made below `parent`.
    auto typeFolder = [&](const QStringList& names, const std::function<FolderResult()>& parent) -> FolderResult {
        if (auto existing = findExistingFolder(main, normalizedNames(names), kSearchDepth)) return *existing;
        auto holder = parent();
        if (!holder) return holder;
        return findOrCreateFolder(*holder, names, main, create);
    };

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
        // Inside the structure's audio folder a sound effect takes the number after music: "02_SFX".
        QStringList names = folderNames("SFX");
        if (structured) names.move(names.indexOf(QStringLiteral("02_SFX")), 0);
        auto sfx = structured ? typeFolder(names, audioFolder) : findOrCreateFolder(main, names, main, create);
        if (!sfx || sub.isEmpty()) return sfx;
        return findOrCreateFolder(*sfx, {sub}, main, create);
    }
    case AssetType::footage: return footageFolder();
    case AssetType::motionGraphic:
    case AssetType::graphic:
        if (structured)
            return findOrCreateFolder(main, withStructureName(QStringLiteral("graphics"), folderNames("Graphics")),
                                      main, create);
        return typeFolder(folderNames("Graphics"), visualsFolder);
    case AssetType::stockFootage: {
        const bool fromVideoDownloader = source == DetectedSource::youtube4K;
        const QStringList names{fromVideoDownloader ? m_youtube4KSubfolderName : kStockFootageName};
        if (structured) return typeFolder(names, footageFolder);
        auto visuals = visualsFolder();
        if (!visuals) return visuals;
        return findOrCreateFolder(*visuals, names, main, create);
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

QStringList PathResolver::normalizedNames(const QStringList& names) {
    QStringList normalized;
    for (const QString& name : names) normalized.append(normalizeFolderName(name));
    return normalized;
}

FolderResult PathResolver::findOrCreateFolder(const QString& parent, const QStringList& names,
                                              const QString& main, bool create) const {
    if (auto existing = findExistingFolder(parent, normalizedNames(names), kSearchDepth)) return *existing;

    auto make = [&](const QString& folder) -> FolderResult {
        if (!PathChecks::liesInside(folder, main))
            return FolderResult::failure(makeError(PathResolverError::Kind::outsideProject, folder));
        if (!create) return folder;  // the plan: where it would be made
        // Only below the project's folder as it is: a project folder that is gone (its disk
        // unplugged) is not made again in its place.
        if (!QFileInfo(main).isDir())
            return FolderResult::failure(makeError(PathResolverError::Kind::noProjectFolder, main));
        if (const int error = FileSystem::makePathBelow(main, folder))
            return FolderResult::failure(makeError(PathResolverError::Kind::cannotCreateFolder, folder,
                                                   QString::fromLocal8Bit(std::strerror(error))));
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
                                               QString::fromLocal8Bit(std::strerror(EEXIST))));
    }
    return make(childPath(parent, names.value(0)));
}

// A folder of one of the wanted names: at each level first one of the very names (a leading number,
// case and separators aside), then one holding a wanted name as whole words ("VoiceOver Takes") or
// held in one ("Stock" for "StockFootage"), unless it names another type: the stock-footage folder
// is never the footage folder, nor the motion-graphics folder the graphics folder. Then the levels
// below, editor folders aside.
std::optional<QString> PathResolver::findExistingFolder(const QString& folder, const QStringList& normalizedNames,
                                                        int maxDepth) {
    const QStringList subfolders = subfolderNames(folder).value_or(QStringList());
    QSet<QString> bareWanted;
    for (const QString& wanted : normalizedNames) bareWanted.insert(bareFolderName(wanted));
    for (const QString& name : subfolders)
        if (bareWanted.contains(bareFolderName(name))) return childPath(folder, name);
    for (const QString& name : subfolders) {
        const QString normalized = normalizeFolderName(name);
        // Short names such as "vo" match only exactly.
        if (normalized.size() <= 2 || namesAType(name)) continue;
        for (const QString& wanted : normalizedNames)
            if (wanted.size() > 2 && (holdsWords(name, wanted) || wanted.contains(normalized)))
                return childPath(folder, name);
    }
    if (maxDepth < 1) return std::nullopt;
    for (const QString& name : subfolders) {
        if (isSkippedForDescent(name)) continue;
        if (auto found = findExistingFolder(childPath(folder, name), normalizedNames, maxDepth - 1)) return found;
    }
    return std::nullopt;
}

// "03_" alone makes an audio folder, unless the rest names another type ("03_Graphics").
std::optional<QString> PathResolver::findExistingAudioFolder(const QString& main) {
    for (const QString& name : subfolderNames(main).value_or(QStringList())) {
        const QString lower = name.toLower();
        if (containsAny(lower, {"adobe", "premiere", "davinci", "resolve", "preview", "auto-save"}) ||
            lower.startsWith(QLatin1String("01_")))
            continue;
        if (lower == u"muziek" || lower == u"audio" || lower == u"music") return childPath(main, name);
        const QString bare = bareFolderName(name);
        if (lower.startsWith(QLatin1String("03_")) && (!namesAType(name) || bare == u"audio" || bare == u"music"))
            return childPath(main, name);
    }
    return std::nullopt;
}

QString PathResolver::findProjectMainFolder(const QString& projectPath, const QString& configuredRootPath) {
    return kestrune::findProjectMainFolder(projectPath, configuredRootPath);
}

}  // namespace kestrune
