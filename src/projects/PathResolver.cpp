#include "projects/PathResolver.h"

#include "core/Localization.h"
#include "core/PathChecks.h"
#include "core/SystemErrorText.h"
#include "platform/FileSystem.h"
#include "projects/FolderNames.h"
#include "projects/ProjectFolders.h"
#include "projects/RecordingFolderSource.h"
#include "projects/TemplateDeployer.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>

namespace kestrune {

// Named, so that the folder's batched compile keeps these apart from its other files' helpers.
namespace path_resolver {
namespace {

using FolderResult = Result<QString, PathResolverError>;

QString parentPath(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

PathResolverError makeError(PathResolverError::Kind kind, const QString& subject, const QString& reason = {},
                            int systemError = 0) {
    return {kind, subject, systemError ? systemErrorText(systemError) : reason, systemError};
}

PathResolverError fromReading(const ProjectFoldersError& error) {
    switch (error.kind) {
    case ProjectFoldersError::Kind::projectGone: return makeError(PathResolverError::Kind::projectGone, error.folder);
    case ProjectFoldersError::Kind::unreadable:
        return makeError(PathResolverError::Kind::unreadable, error.folder, {}, error.systemError);
    case ProjectFoldersError::Kind::noFolderOfItsOwn: return makeError(PathResolverError::Kind::noFolderOfItsOwn, error.folder);
    case ProjectFoldersError::Kind::noProjectFolder: break;
    }
    return makeError(PathResolverError::Kind::noProjectFolder, error.folder);
}

// Subfolder names come from labels, categories and typed names: one plain folder name each that the
// disk can hold. A name of only spaces counts as no subfolder, like an empty one.
Result<QString, PathResolverError> checkedSubfolder(const QString& subfolder, FileSystemKind disk) {
    using R = Result<QString, PathResolverError>;
    if (subfolder.trimmed().isEmpty()) return QString();
    auto checked = PathChecks::component(subfolder, disk);
    if (!checked)
        return R::failure(makeError(PathResolverError::Kind::refusedName, subfolder, checked.error().message()));
    return *checked;
}

// A stock site's genre or mood ("Hip Hop / Rap") or a sound-effect category names one visible
// folder the disk can hold: what no one sees (line breaks and other control characters, leading
// dots) and what the disk cannot hold becomes "_", in one Unicode form, shortened to fit a name.
QString labelFolderName(const QString& label, FileSystemKind disk) {
    QString name = label.normalized(QString::NormalizationForm_C);
    for (QChar& c : name) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = u'_';
    }
    for (qsizetype i = 0; i < name.size() && name.at(i) == u'.'; ++i) name[i] = u'_';
    return PathChecks::nameOnDisk(name, disk);
}

// A mapping path such as "Audio/Music": empty pieces dropped, each other piece one plain name.
Result<QStringList, PathResolverError> checkedMappingPieces(const QString& mappingPath, FileSystemKind disk) {
    using R = Result<QStringList, PathResolverError>;
    QStringList pieces;
    for (const QString& piece : mappingPath.split(u'/', Qt::SkipEmptyParts)) {
        auto checked = PathChecks::component(piece, disk);
        if (!checked)
            return R::failure(
                makeError(PathResolverError::Kind::refusedName, mappingPath, checked.error().message()));
        pieces.append(*checked);
    }
    return pieces;
}

QStringList folderNames(const QString& key) {
    const auto& mapping = folder_roles::languageMapping();
    const auto it = mapping.find(key);
    if (it != mapping.end()) return it->second;
    return key == u"Footage" ? folder_roles::footageNames() : QStringList{key};
}

// The standard structure's folder of that type ("footage": "02_Footage").
QString structureFolderName(FolderType type) {
    for (const TemplateDeployer::StandardEntry& entry : TemplateDeployer::standardTemplate()) {
        const auto named = folder_roles::typeOfName(entry.name);
        if (named && named->type == type && named->match == TypeMatch::wholeName) return entry.name;
    }
    return {};
}

// The last folder of a mapping path names a kind other than `kind` ("Media/Stock" for footage).
bool namesAnotherKind(const QString& mappingPath, FolderType kind) {
    const QStringList pieces = mappingPath.split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return false;
    const auto named = folder_roles::typeOfName(pieces.last());
    return named && named->type != kind;
}

QString musicModeFolderName(MusicMode mode) {
    return mode == MusicMode::genre ? QStringLiteral("Genre") : QStringLiteral("Mood");
}

QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

}  // namespace
}  // namespace path_resolver

namespace pr = path_resolver;

QString PathResolverError::message() const {
    const Localization& strings = Localization::shared();
    switch (kind) {
    case Kind::unknownAssetType: return strings.text(QStringLiteral("path.error.unknown_type"));
    case Kind::noProjectFolder: return strings.format(QStringLiteral("path.error.no_project_folder %@"), {subject});
    case Kind::noFolderOfItsOwn:
        return strings.format(QStringLiteral("path.error.no_folder_of_its_own %@"), {subject});
    case Kind::projectGone: return strings.format(QStringLiteral("path.error.project_gone %@"), {subject});
    case Kind::unreadable: return strings.format(QStringLiteral("path.error.cannot_read %@ %@"), {subject, reason});
    case Kind::refusedName: return strings.format(QStringLiteral("path.error.refused_name %@ %@"), {subject, reason});
    case Kind::outsideProject: return strings.format(QStringLiteral("path.error.outside_project %@"), {subject});
    case Kind::cannotCreateFolder:
        return strings.format(QStringLiteral("path.error.cannot_create %@ %@"), {subject, reason});
    }
    return {};
}

// One placement over one reading of the project's folders: the folders it finds, and those it
// would make (which hold nothing yet).
struct PathResolver::Plan {
    const ProjectFolders& folders;
    QSet<QString> planned;

    const QString& main() const { return folders.mainFolder(); }

    // A folder downloads may go into, or be looked for in.
    bool takesDownloads(const QString& folder) const {
        const FolderRole role = folders.role(folder);
        return role == FolderRole::type || role == FolderRole::plain;
    }

    // A folder of one of the wanted names or types: at each level first one of the very names, then
    // a folder its whole name gives one of the types, then one whose words give one of them; then
    // the levels below. A folder of another type is never taken, whatever its name.
    std::optional<QString> findExisting(const QString& folder, const QStringList& names, const QSet<FolderType>& types,
                                        int maxDepth) const {
        const QStringList children = planned.contains(folder) ? QStringList() : folders.subfolders(folder);
        QSet<QString> bareWanted;
        for (const QString& name : names) bareWanted.insert(bareFolderName(name));
        // The very names first: the reading of every name is asked only when none is there.
        for (const QString& child : children) {
            if (!bareWanted.contains(bareFolderName(pr::nameOf(child)))) continue;
            const auto type = folder_roles::typeOfName(pr::nameOf(child));
            if ((!type || types.contains(type->type)) && takesDownloads(child)) return child;
        }
        QList<std::optional<NamedType>> named;
        named.reserve(children.size());
        for (const QString& child : children) named.append(folder_roles::typeOfName(pr::nameOf(child)));
        // Names first: a folder's role, which may read what it holds, is asked only of those that
        // would do. A whole name of a wanted type, then words of one.
        for (TypeMatch match : {TypeMatch::wholeName, TypeMatch::words})
            for (qsizetype i = 0; i < children.size(); ++i)
                if (named[i] && types.contains(named[i]->type) && named[i]->match == match && takesDownloads(children[i]))
                    return children[i];
        if (maxDepth < 1) return std::nullopt;
        for (qsizetype i = 0; i < children.size(); ++i) {
            // A folder of another kind of material is looked into only when that kind may hold the
            // wanted one ("Audio/Sound Design/SFX"), and the camera footage folder only its own
            // folders: its days of clips are never searched for a stock footage folder.
            const auto& type = named[i];
            const bool otherKind = type && !types.isEmpty() && !types.contains(type->type);
            if (otherKind && std::none_of(types.cbegin(), types.cend(), [&](FolderType wanted) {
                    return folder_roles::mayHold(type->type, wanted);
                }))
                continue;
            if (!takesDownloads(children[i])) continue;
            const bool cameraFootage = otherKind && type->type == FolderType::footage;
            if (auto found = findExisting(children[i], names, types, cameraFootage ? 0 : maxDepth - 1)) return found;
        }
        return std::nullopt;
    }

    static QSet<FolderType> typesOf(const QStringList& names) {
        QSet<FolderType> types;
        for (const QString& name : names)
            if (const auto named = folder_roles::typeOfName(name)) types.insert(named->type);
        return types;
    }

    std::optional<QString> findExisting(const QString& folder, const QStringList& names) const {
        return findExisting(folder, names, typesOf(names), kSearchDepth);
    }

    // An existing folder of the names below `parent`, else the first name free there.
    FolderResult findOrCreate(const QString& parent, const QStringList& names) {
        if (auto existing = findExisting(parent, names)) return *existing;
        for (const QString& name : names) {
            const QString candidate = childPath(parent, name);
            const bool folderThere = folders.subfolders(parent).contains(candidate);
            if (folderThere && takesDownloads(candidate)) return candidate;
            if (folderThere || folders.holdsOtherEntry(parent, name)) continue;  // in the way
            if (!PathChecks::liesInside(candidate, main()))
                return FolderResult::failure(pr::makeError(PathResolverError::Kind::outsideProject, candidate));
            planned.insert(candidate);
            return candidate;
        }
        return FolderResult::failure(pr::makeError(PathResolverError::Kind::cannotCreateFolder,
                                               childPath(parent, names.value(0)), {}, EEXIST));
    }

    // An existing folder of the type anywhere in the project, else made below `parent` (or
    // `parent` itself, when it is not to hold one of its own).
    FolderResult typeFolder(const QStringList& names, const std::function<FolderResult()>& parent,
                            bool makeOne = true) {
        if (auto existing = findExisting(main(), names)) return *existing;
        auto holder = parent();
        if (!holder || !makeOne) return holder;
        return findOrCreate(*holder, names);
    }

    // The audio folder directly in the main folder: by its whole name, then by its words; else
    // the audio names found or made. Music may go into a music folder, but voice-over and sound
    // effects go into a folder for all sound, never a music folder ("Muziek").
    FolderResult audioFolder(bool forMusic = false) {
        QSet<FolderType> audio{FolderType::audio};
        if (forMusic) audio.insert(FolderType::music);
        for (TypeMatch match : {TypeMatch::wholeName, TypeMatch::words})
            for (const QString& child : folders.subfolders(main()))
                if (const auto named = folder_roles::typeOfName(pr::nameOf(child));
                    named && named->match == match && audio.contains(named->type) && takesDownloads(child))
                    return child;
        return findOrCreate(main(), pr::folderNames("Audio"));
    }

    // A project laid out with the program's own structure keeps it: each type goes to the
    // structure's folder for it ("02_Footage", "03_Audio", "04_Graphics") or below the nearest one
    // it has (sound effects and voice-over in the audio folder, stock footage in the footage
    // folder), and a folder is made only where the structure has none. Other projects get the
    // standard layout: an existing folder of the type wherever it lies, else a new one in its place.
    FolderResult standard(AssetType assetType, const QString& sub, MusicMode musicMode,
                          std::optional<DetectedSource> source) {
        const bool structured = folders.mainIsLaidOutWithTheStandardStructure();
        const auto withStructureName = [&](FolderType type, const QStringList& names) {
            return structured ? QStringList{pr::structureFolderName(type)} + names : names;
        };
        const auto footageFolder = [&] {
            return findOrCreate(main(), withStructureName(FolderType::footage, pr::folderNames("Footage")));
        };
        const auto visualsFolder = [&] { return findOrCreate(main(), pr::folderNames("Visuals")); };
        const auto audio = [&] { return audioFolder(); };

        switch (assetType) {
        case AssetType::music: {
            // The project's music folder wherever it lies ("Geluid/Muziek"), else its audio folder.
            auto folder = typeFolder(pr::folderNames("Music"), [&] { return audioFolder(true); }, false);
            if (!folder || sub.isEmpty()) return folder;
            folder = findOrCreate(*folder, {pr::musicModeFolderName(musicMode)});
            if (!folder) return folder;
            return findOrCreate(*folder, {sub});
        }
        case AssetType::vo: return typeFolder(pr::folderNames("VO"), audio);
        case AssetType::sfx: {
            // Inside the structure's audio folder a sound effect takes the number after music: "02_SFX".
            QStringList names = pr::folderNames("SFX");
            if (structured) names.move(names.indexOf(QStringLiteral("02_SFX")), 0);
            auto folder = structured ? typeFolder(names, audio) : findOrCreate(main(), names);
            if (!folder || sub.isEmpty()) return folder;
            return findOrCreate(*folder, {sub});
        }
        case AssetType::footage: return footageFolder();
        case AssetType::motionGraphic:
            // The project's motion-graphics folder wherever it lies; else they go with the graphics.
            if (auto own = findExisting(main(), pr::folderNames("MotionGraphics"))) return *own;
            [[fallthrough]];
        case AssetType::graphic:
            if (structured) return findOrCreate(main(), withStructureName(FolderType::graphics, pr::folderNames("Graphics")));
            return typeFolder(pr::folderNames("Graphics"), visualsFolder);
        case AssetType::stockFootage: {
            const QStringList stock{folder_roles::kStockFootageName};
            // The video downloader's clips in a folder of their own: the one the project has, else
            // one inside the project's own stock folder, else one beside the program's.
            if (source == DetectedSource::youtube4K) {
                const QStringList downloads{folder_roles::kVideoDownloadsName};
                if (auto kept = findExisting(main(), stock); kept && pr::nameOf(*kept) != folder_roles::kStockFootageName)
                    return typeFolder(downloads, [&] { return FolderResult(*kept); });
                return structured ? typeFolder(downloads, footageFolder) : typeFolder(downloads, visualsFolder);
            }
            // The project's stock folder wherever it lies, else the program's own.
            return structured ? typeFolder(stock, footageFolder) : typeFolder(stock, visualsFolder);
        }
        case AssetType::unknown: break;
        }
        return FolderResult::failure(pr::makeError(PathResolverError::Kind::unknownAssetType, rawValue(assetType)));
    }
};

PathResolver::PathResolver(FolderSettingsReader folderSettings, RootsReader roots,
                           std::optional<FolderReading> reading)
    : m_folderSettings(std::move(folderSettings)), m_roots(std::move(roots)), m_reading(std::move(reading)) {}

PathResolver::PathResolver(const SettingsSource& settings)
    : PathResolver(
          [&settings] {
              const auto config = settings.snapshot();
              return DeployConfig{config->folderStructurePreset, config->customFolderTemplate};
          },
          [&settings] { return settings.snapshot()->projectRoots; }) {
    m_watched = [&settings] { return settings.snapshot()->watchedFolders(); };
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

Result<ProjectFolders, PathResolverError> PathResolver::readFolders(const ProjectInfo& project,
                                                                    const DeployConfig& settings,
                                                                    QSet<QString>* listed) const {
    ProjectFoldersInput input;
    input.project = project;
    if (m_roots) input.configuredRoots = m_roots();
    if (settings.folderStructurePreset == FolderStructurePreset::custom && settings.customFolderTemplate)
        for (const FolderNode& node : settings.customFolderTemplate->folderTree.children)
            input.customTemplateFolders.append(node.name);
    input.home = m_reading ? m_reading->home : QDir::homePath();
    input.farMoreFolders = ProjectFolders::farMoreFolders(m_reading ? m_reading->watched
                                                          : m_watched ? m_watched() : QStringList{});
    std::shared_ptr<const FolderSource> source =
        m_reading ? m_reading->source : std::static_pointer_cast<const FolderSource>(std::make_shared<DiskFolderSource>());
    if (listed) source = std::make_shared<RecordingFolderSource>(std::move(source), *listed);
    auto folders = ProjectFolders::read(input, std::move(source));
    if (!folders) return Result<ProjectFolders, PathResolverError>::failure(pr::fromReading(folders.error()));
    return std::move(*folders);
}

Result<TargetFolder, PathResolverError> PathResolver::resolveTarget(const ProjectInfo& project,
                                                                    AssetType assetType,
                                                                    const QString& subfolder,
                                                                    MusicMode musicMode,
                                                                    std::optional<DetectedSource> source) const {
    using R = Result<TargetFolder, PathResolverError>;
    const DeployConfig settings = folderSettings();
    auto folders = readFolders(project, settings);
    if (!folders) return R::failure(folders.error());
    auto folder = resolve(settings, *folders, assetType, subfolder, musicMode, source, true);
    if (!folder) return R::failure(folder.error());
    return TargetFolder{QUrl::fromLocalFile(*folder), *folder};
}

std::optional<QString> PathResolver::findTargetFolder(const ProjectInfo& project, AssetType assetType,
                                                      MusicMode musicMode, std::optional<DetectedSource> source) const {
    const DeployConfig settings = folderSettings();
    auto folders = readFolders(project, settings);
    if (!folders) return std::nullopt;
    auto folder = resolve(settings, *folders, assetType, QString(), musicMode, source, false);
    if (!folder) return std::nullopt;
    return *folder;
}

Result<PlacementDecision, PathResolverError> PathResolver::decideDestination(const PlacementRequest& request,
                                                                              PlacementMode mode) const {
    return decide(request, mode, nullptr);
}

Result<PlacementDecision, PathResolverError> PathResolver::decide(const PlacementRequest& request, PlacementMode mode,
                                                                  QSet<QString>* listed) const {
    using R = Result<PlacementDecision, PathResolverError>;
    const AssetType type = request.assetType;
    // The user's own choice is checked as typed; a label is made into a folder name.
    std::optional<QString> subfolder = request.subfolder;
    std::optional<QString> label;
    if (!subfolder && type == AssetType::music)
        label = request.musicMode == MusicMode::genre ? request.genre : request.mood;
    else if (!subfolder && type == AssetType::sfx && request.useSfxSubfolders)
        label = request.sfxCategory;
    const DeployConfig settings = folderSettings();
    auto folders = readFolders(request.project, settings, listed);
    if (!folders) return R::failure(folders.error());
    if (label) subfolder = pr::labelFolderName(*label, folders->fileSystem());

    // Music and sound effects are filed by subfolder in the walk itself; the other types get it as
    // one plain folder below theirs.
    const bool walkFilesSubfolder = type == AssetType::music || type == AssetType::sfx;
    const QString& main = folders->mainFolder();
    QString destination;
    if (!walkFilesSubfolder && subfolder && !subfolder->trimmed().isEmpty() &&
        settings.folderStructurePreset != FolderStructurePreset::flat) {
        // Checked before the walk makes anything.
        auto name = pr::checkedSubfolder(*subfolder, folders->fileSystem());
        if (!name) return R::failure(name.error());
        auto folder = resolve(settings, *folders, type, QString(), request.musicMode, request.source, false);
        if (!folder) return R::failure(folder.error());
        destination = childPath(*folder, *name);
        if (!PathChecks::liesInside(destination, main))
            return R::failure(pr::makeError(PathResolverError::Kind::outsideProject, destination));
        if (mode == PlacementMode::create) {
            if (const int error = FileSystem::makePathBelow(main, destination))
                return R::failure(pr::makeError(QFileInfo(main).isDir() ? PathResolverError::Kind::cannotCreateFolder
                                                                    : PathResolverError::Kind::projectGone,
                                            QFileInfo(main).isDir() ? destination : main, {}, error));
        }
    } else {
        auto folder = resolve(settings, *folders, type, walkFilesSubfolder ? subfolder.value_or(QString()) : QString(),
                              request.musicMode, request.source, mode == PlacementMode::create);
        if (!folder) return R::failure(folder.error());
        destination = *folder;
    }
    return PlacementDecision{destination, subfolder, destinationLine(request.project, main, destination)};
}

std::optional<DestinationLine> PathResolver::destinationPreview(const DownloadItem& item, const Config& config,
                                                               QSet<QString>* read) const {
    if (!item.targetProject) return std::nullopt;
    if (item.targetPath) {
        const auto folders = readFolders(*item.targetProject, folderSettings(), read);
        return DestinationLine{destinationLine(*item.targetProject, folders ? folders->mainFolder() : QString(),
                                               pr::parentPath(QDir::cleanPath(*item.targetPath)))};
    }
    if (item.predictedType == AssetType::unknown) return std::nullopt;
    const auto decision =
        decide(PlacementRequest::forItem(item, *item.targetProject, config), PlacementMode::plan, read);
    if (!decision) {
        // A project folder renamed or removed by hand, or a project file with no folder of its own:
        // the row says so rather than name a place. Only the first may pass as it is put back.
        switch (decision.error().kind) {
        case PathResolverError::Kind::projectGone: return DestinationLine{decision.error().message(), PreviewKind::reason};
        case PathResolverError::Kind::noFolderOfItsOwn:
            return DestinationLine{decision.error().message(), PreviewKind::refusal};
        default: return std::nullopt;
        }
    }
    return DestinationLine{decision->line};
}

Result<MaterialFolders, PathResolverError> PathResolver::materialFolders(const ProjectInfo& project) const {
    using R = Result<MaterialFolders, PathResolverError>;
    const DeployConfig settings = folderSettings();
    auto read = readFolders(project, settings);
    if (!read) return R::failure(read.error());
    const ProjectFolders& folders = *read;
    MaterialFolders found;
    found.main = folders.mainFolder();
    found.fileSystem = folders.fileSystem();
    const auto below = [&](const QString& folder) { return QDir(found.main).relativeFilePath(folder); };
    const Plan plan{folders, {}};
    const auto existing = [&](const std::optional<QString>& folder) -> std::optional<QString> {
        if (!folder || *folder == found.main || !plan.takesDownloads(*folder)) return std::nullopt;
        return below(*folder);
    };

    // Footage where footage downloads go, when that folder is there; else where they will make it.
    bool makes = true;
    const auto footage = resolve(settings, folders, AssetType::footage, {}, MusicMode::mood, std::nullopt, false, &makes);
    if (footage && !makes) found.footage = existing(*footage);
    else if (footage && *footage != found.main) found.newFootage = below(*footage);
    // Audio and photos in a folder of their kind wherever the placement's search finds one: never a
    // music folder, nor one below a folder of another kind. A folder of production sound first: no
    // download makes one, so a folder for all sound made beside it later does not move the card.
    found.audio = existing(plan.findExisting(found.main, {}, {FolderType::productionAudio}, kSearchDepth));
    if (!found.audio) found.audio = existing(plan.findExisting(found.main, {}, {FolderType::audio}, kSearchDepth));
    const bool custom = settings.folderStructurePreset == FolderStructurePreset::custom && settings.customFolderTemplate;
    if (!found.audio && !custom && settings.folderStructurePreset != FolderStructurePreset::flat) {
        Plan audioPlan{folders, {}};
        if (const auto made = audioPlan.findOrCreate(found.main, pr::folderNames("Audio")); made && *made != found.main)
            found.newAudio = below(*made);
    }
    // The user's own structure says where photos go: there, made when missing.
    if (custom && settings.customFolderTemplate->mapping.photoPath) {
        Plan photoPlan{folders, {}};
        FolderResult folder = found.main;
        const auto pieces = pr::checkedMappingPieces(*settings.customFolderTemplate->mapping.photoPath, found.fileSystem);
        for (const QString& piece : pieces ? *pieces : QStringList())
            if (folder) folder = photoPlan.findOrCreate(*folder, {piece});
        if (pieces && folder && *folder != found.main) found.photos = below(*folder);
    }
    const QSet<FolderType> photos{FolderType::photos, FolderType::stills};
    if (!found.photos) found.photos = existing(plan.findExisting(found.main, {}, photos, kSearchDepth));
    // The photographer's stills kept with the clips.
    if (!found.photos && found.footage)
        found.photos = existing(plan.findExisting(childPath(found.main, *found.footage), {}, photos, 0));
    return found;
}

Result<ProjectFolders, PathResolverError> PathResolver::projectFolders(const ProjectInfo& project) const {
    return readFolders(project, folderSettings());
}

Result<QString, PathResolverError> PathResolver::mainFolder(const ProjectInfo& project) const {
    auto folders = readFolders(project, folderSettings());
    if (!folders) return Result<QString, PathResolverError>::failure(folders.error());
    return folders->mainFolder();
}

std::optional<QString> PathResolver::binPathBelowMain(const ProjectInfo& project, const QString& folder) const {
    const QString cleaned = QDir::cleanPath(folder);
    const auto main = mainFolder(project);
    if (!main || !PathChecks::isUnder(cleaned, *main)) return std::nullopt;
    if (cleaned == *main) return cleaned.mid(cleaned.lastIndexOf(u'/') + 1);
    return QDir(*main).relativeFilePath(cleaned);
}

QString PathResolver::findProjectMainFolder(const QString& projectPath, const QString& configuredRootPath) {
    ProjectFoldersInput input;
    input.project.projectPath = projectPath;
    input.project.rootPath = configuredRootPath;
    input.configuredRoots = {configuredRootPath};
    input.home = QDir::homePath();
    input.farMoreFolders = ProjectFolders::farMoreFolders();
    const auto folders = ProjectFolders::read(input, std::make_shared<DiskFolderSource>());
    return folders ? folders->mainFolder() : QString();
}

QStringList PathResolver::placeNames(const ProjectInfo& project, const QString& main, const QString& path) {
    QStringList names{project.name};
    const QString cleaned = QDir::cleanPath(path);
    if (main.isEmpty() || !PathChecks::liesInside(cleaned, main)) {
        names.append(cleaned);  // outside the project: the whole path, so nothing is hidden
        return names;
    }
    const QString own = QDir::cleanPath(main);
    // A job's dated version, a "Projects" folder, an edit folder in another language: the files go
    // into it, and the project's name alone would read as the job's top folder.
    if (!namedLikeProject(project, own)) names.append(pr::nameOf(own));
    names += cleaned.mid(own.size()).split(u'/', Qt::SkipEmptyParts);
    return names;
}

bool PathResolver::namedLikeProject(const ProjectInfo& project, const QString& main) {
    const QString own = pr::nameOf(QDir::cleanPath(main));
    return own.isEmpty() ||
           folder_roles::projectName(own) == folder_roles::projectName(pr::nameOf(QDir::cleanPath(project.projectPath)));
}

QString PathResolver::destinationLine(const ProjectInfo& project, const QString& main, const QString& folder) {
    return placeNames(project, main, folder).join(kPreviewSeparator);
}

DeployConfig PathResolver::folderSettings() const { return m_folderSettings ? m_folderSettings() : DeployConfig{}; }

PathResolver::FolderResult PathResolver::resolve(const DeployConfig& settings, const ProjectFolders& folders,
                                                 AssetType assetType, const QString& subfolder, MusicMode musicMode,
                                                 std::optional<DetectedSource> source, bool create, bool* makes) const {
    const QString& main = folders.mainFolder();
    if (settings.folderStructurePreset == FolderStructurePreset::flat) return main;
    if (assetType == AssetType::unknown)
        return FolderResult::failure(pr::makeError(PathResolverError::Kind::unknownAssetType, rawValue(assetType)));

    // Every name is checked before the first folder is made.
    auto sub = QString();
    if (assetType == AssetType::music || assetType == AssetType::sfx) {
        auto checked = pr::checkedSubfolder(subfolder, folders.fileSystem());
        if (!checked) return FolderResult::failure(checked.error());
        sub = *checked;
    }

    Plan plan{folders, {}};
    FolderResult folder = QString();
    const bool custom = settings.folderStructurePreset == FolderStructurePreset::custom && settings.customFolderTemplate;
    if (custom) {
        const FolderTypeMapping& mapping = settings.customFolderTemplate->mapping;
        std::optional<QString> mappingPath;
        QStringList fallbackNames;
        switch (assetType) {
        case AssetType::music: mappingPath = mapping.musicPath; fallbackNames = pr::folderNames("Music"); break;
        case AssetType::sfx: mappingPath = mapping.sfxPath; fallbackNames = pr::folderNames("SFX"); break;
        case AssetType::vo: mappingPath = mapping.voPath; fallbackNames = pr::folderNames("VO"); break;
        case AssetType::footage:
            // A present but empty raw-footage path still wins over the stock-footage path. Without
            // one, the camera's own footage goes to a footage folder the project has, and to the
            // stock footage's only where that folder's name says no other kind ("Media/Video").
            fallbackNames = pr::folderNames("Footage");
            if (mapping.rawFootagePath) mappingPath = mapping.rawFootagePath;
            else if (!plan.findExisting(main, fallbackNames) && mapping.stockFootagePath &&
                     !pr::namesAnotherKind(*mapping.stockFootagePath, FolderType::footage))
                mappingPath = mapping.stockFootagePath;
            break;
        case AssetType::motionGraphic:
            mappingPath = mapping.motionGraphicsPath;
            fallbackNames = pr::folderNames("MotionGraphics");
            break;
        case AssetType::graphic: mappingPath = mapping.graphicsPath; fallbackNames = pr::folderNames("Graphics"); break;
        case AssetType::stockFootage:
            mappingPath = mapping.stockFootagePath;
            fallbackNames = {folder_roles::kStockFootageName};
            break;
        case AssetType::unknown: break;
        }
        if (!mappingPath || mappingPath->isEmpty()) {
            folder = plan.findOrCreate(main, fallbackNames);
        } else {
            auto pieces = pr::checkedMappingPieces(*mappingPath, folders.fileSystem());
            if (!pieces) return FolderResult::failure(pieces.error());
            folder = main;
            for (const QString& piece : *pieces) {
                folder = plan.findOrCreate(*folder, {piece});
                if (!folder) return folder;
            }
            if (!sub.isEmpty() && assetType == AssetType::music)
                folder = plan.findOrCreate(*folder, {pr::musicModeFolderName(musicMode)});
            if (folder && !sub.isEmpty()) folder = plan.findOrCreate(*folder, {sub});
        }
    } else {
        folder = plan.standard(assetType, sub, musicMode, source);
    }
    if (!folder) return folder;
    if (!PathChecks::liesInside(*folder, main))
        return FolderResult::failure(pr::makeError(PathResolverError::Kind::outsideProject, *folder));
    if (makes) *makes = !plan.planned.isEmpty();
    if (create && !plan.planned.isEmpty()) {
        // Only below the project's folder as it is: a project folder that is gone (its disk
        // unplugged) is not made again in its place.
        if (const int error = FileSystem::makePathBelow(main, *folder)) {
            if (!QFileInfo(main).isDir())
                return FolderResult::failure(pr::makeError(PathResolverError::Kind::projectGone, main));
            return FolderResult::failure(pr::makeError(PathResolverError::Kind::cannotCreateFolder, *folder, {}, error));
        }
    }
    return folder;
}

}  // namespace kestrune
