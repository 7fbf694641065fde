#include "intake/DownloadsWatcher.h"

#include "core/PathChecks.h"
#include "core/AnalyticsEvent.h"
#include "core/AnalyticsService.h"
#include "core/CopiedSource.h"
#include "core/DownloadItem.h"
#include "core/FolderOwnership.h"
#include "core/SiteList.h"
#include "platform/ExtendedAttributes.h"
#include "platform/FileSystem.h"
#include "platform/MediaLibraries.h"
#include "platform/Paths.h"
#include "intake/UnfinishedFilings.h"
#include "projects/NLEChecker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>

namespace kestrune {

namespace {

const QSet<QString> kStemsExtensions = {"wav", "aiff", "mp3", "m4a", "aac", "flac", "ogg"};
const QStringList kStemsWords = {"stems", "stem", "bass", "drums", "instruments", "melody"};
const QSet<QString> kYoutube4KPartialExtensions = {"part", "ytdl", "crdownload"};

QMutex g_sharedSettingsLock;
std::shared_ptr<SettingsSource> g_sharedSettings;
std::function<int(const QString&)> g_sharedWatchFault;

QString lastComponent(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

// What follows the last "." of the name; empty without one.
QString extensionOf(const QString& path) {
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

// The item's own size as the file system records it (a folder's own entry, not its contents).
// Only regular files and folders are downloads: a link, FIFO, socket or device has no size here.
struct ItemSize {
    qint64 bytes = 0;
    bool isRegularFile = false;
};
std::optional<ItemSize> itemSize(const QString& path) {
    const FileStatus status = FileSystem::status(path);
    if (status.kind != FileKind::regular && status.kind != FileKind::directory) return std::nullopt;
    return ItemSize{static_cast<qint64>(status.size), status.kind == FileKind::regular};
}

// Direct entries of a folder, hidden ones included, links not followed; nothing when it cannot be listed.
std::optional<QList<WalkEntry>> directEntries(const QString& folder) {
    QList<WalkEntry> entries;
    FileSystem::WalkOptions options;
    options.recursive = false;
    options.includeHidden = true;
    const bool complete = FileSystem::walk(folder, [&](const WalkEntry& entry) {
        entries.append(entry);
        return true;
    }, options);
    if (!complete && entries.isEmpty()) return std::nullopt;
    return entries;
}

void reportNotADownload(const QString& path) {
    qWarning("Kestrune: %s is a FIFO, socket or device, not a download; ignored", qPrintable(path));
}

}  // namespace

const QSet<QString>& DownloadsWatcher::allowedExtensions() {
    static const QSet<QString> extensions = {
        "wav", "mp3", "aiff", "aif", "flac", "ogg", "m4a", "aac",     // audio
        "mp4", "mov", "m4v", "mxf",                                   // video
        "jpg", "jpeg", "png", "webp", "tiff", "tif", "gif",           // images
        "mogrt", "aep", "prproj", "drp", "fcpxml", "motion",          // templates, projects
        "fbx", "obj", "glb", "gltf", "blend", "c4d",                  // 3D
        "cube", "3dl",                                                // look-up tables
        "otf", "ttf",                                                 // fonts
        "zip", "rar", "7z"};                                          // archives
    return extensions;
}

DownloadsWatcher& DownloadsWatcher::shared() {
    static DownloadsWatcher* instance = [] {
        QMutexLocker lock(&g_sharedSettingsLock);
        Options options;
        options.settings = g_sharedSettings;
        options.watchFault = g_sharedWatchFault;
        return new DownloadsWatcher(std::move(options));
    }();
    return *instance;
}

void DownloadsWatcher::setSharedSettingsSource(std::shared_ptr<SettingsSource> settings) {
    QMutexLocker lock(&g_sharedSettingsLock);
    g_sharedSettings = std::move(settings);
}

void DownloadsWatcher::setSharedWatchFault(std::function<int(const QString& folder)> fault) {
    QMutexLocker lock(&g_sharedSettingsLock);
    g_sharedWatchFault = std::move(fault);
}

DownloadsWatcher::DownloadsWatcher(Options options) : m_options(std::move(options)) {
    if (!m_options.archiveFolder) m_options.archiveFolder = [] { return Paths::downloads(); };
    if (!m_options.isEditorRunning) m_options.isEditorRunning = [] { return NLEChecker::shared().isAnyNLERunning(); };
    if (!m_options.stockCache) m_options.stockCache = &StockMetadataCache::shared();
    if (!m_options.merger) m_options.merger = &CloudZipMerger::shared();
    if (!m_options.onStockSiteDownload) {
        m_options.onStockSiteDownload = [](const QString& site) {
            AnalyticsService::shared().track(AnalyticsEvent::downloadDetected(site));
            AnalyticsService::shared().incrementDownloads();
        };
    }
    m_downloadsFolder =
        FileEventStream::watchedFolder(m_options.downloadsFolder.isEmpty() ? Paths::downloads() : m_options.downloadsFolder);

    m_checkPool.setMaxThreadCount(qMax(4, QThread::idealThreadCount()));
    m_archivePool.setMaxThreadCount(qMax(2, QThread::idealThreadCount() / 2));
    // A thread made later by the main thread, for a look each second, can wait there while
    // another thread loads a library: the looks' thread is made now and kept.
    m_lookPool.setMaxThreadCount(1);
    m_lookPool.setExpiryTimeout(-1);
    m_lookPool.start([] {});
    m_timerThread = new QThread;
    m_timerThread->setObjectName(QStringLiteral("download checks"));
    m_timers = new QObject;
    m_timers->moveToThread(m_timerThread);
    m_timerThread->start();

    m_folderLook = new QTimer(this);
    m_folderLook->setInterval(m_options.watchRetryMs);
    connect(m_folderLook, &QTimer::timeout, this, &DownloadsWatcher::lookAtFolders);

    // Hand-offs are queued to this object, so it belongs to the main thread.
    if (auto* app = QCoreApplication::instance(); app && thread() != app->thread()) moveToThread(app->thread());
}

DownloadsWatcher::~DownloadsWatcher() {
    m_closing = true;
    m_stream.reset();
    m_youtube4KStream.reset();
    m_timerThread->quit();
    m_timerThread->wait();
    m_checkPool.waitForDone();
    m_archivePool.waitForDone();
    m_lookPool.waitForDone();
    delete m_timers;
    delete m_timerThread;
}

bool DownloadsWatcher::endWork(QDeadlineTimer deadline) {
    m_closing = true;
    stop();
    m_timerThread->quit();
    const auto left = [&] { return deadline.isForever() ? -1 : int(std::max<qint64>(0, deadline.remainingTime())); };
    bool ended = m_timerThread->wait(deadline);
    ended = m_checkPool.waitForDone(left()) && ended;
    ended = m_lookPool.waitForDone(left()) && ended;
    return m_archivePool.waitForDone(left()) && ended;
}

void DownloadsWatcher::setupCloudZipMergerCallback() {
    QPointer<DownloadsWatcher> self(this);
    m_options.merger->onGroupReady = [self](const QString& baseName, const std::optional<QString>& originURL) {
        if (self) self->mergeAndProcessGoogleDriveGroup(baseName, originURL);
    };
}

// The names only: nothing is read, kept or claimed while the last program may still be at work.
bool DownloadsWatcher::noteWhileNotOwner(const QList<FileEvent>& events, Road road) {
    QMutexLocker lock(&m_lock);
    if (!m_noting && FolderOwnership::shared().isOwner()) return false;
    m_noting = true;
    for (const FileEvent& event : events) {
        if (!event.has(FileEvent::created) && !event.has(FileEvent::renamed)) continue;
        if (m_notedPaths.contains(event.path)) continue;
        m_notedPaths.insert(event.path);
        m_noted.append({event.path, road});
    }
    return true;
}

void DownloadsWatcher::offerNoted(const QSet<QString>& offeredElsewhere) {
    QList<std::pair<QString, Road>> noted;
    {
        QMutexLocker lock(&m_lock);
        m_noting = false;
        noted = std::exchange(m_noted, {});
        m_notedPaths.clear();
    }
    if (noted.isEmpty()) return;
    // Each is looked at as it stands now; one gone meanwhile was filed, moved or deleted.
    m_checkPool.start([this, noted, offeredElsewhere] {
        for (const auto& [path, road] : noted) {
            if (offeredElsewhere.contains(path) || FileSystem::status(path).kind == FileKind::missing) continue;
            handleEvents({FileEvent{path, FileEvent::created}}, road);
        }
    });
}

void DownloadsWatcher::handleEvents(const QList<FileEvent>& events, Road road) {
    if (noteWhileNotOwner(events, road)) return;
    for (const FileEvent& event : events) {
        // Deleted, or moved away (the old name of a move): a download of that name is new again.
        if (event.has(FileEvent::removed) ||
            (event.has(FileEvent::renamed) && FileSystem::status(event.path).kind == FileKind::missing)) {
            QStringList gone;
            {
                QMutexLocker lock(&m_lock);
                gone = departLocked(event.path, event.has(FileEvent::removed));
                forgetLocked(event.path);
            }
            for (const QString& path : gone) announceMove(path, std::nullopt);
            continue;
        }
        if (event.has(FileEvent::modified)) {
            checkWrittenPlaceholder(event.path, road);
            continue;
        }
        if (!event.has(FileEvent::created) && !event.has(FileEvent::renamed)) continue;
        if (followArrival(event.path, road, event.has(FileEvent::listed))) continue;
        if (road == Road::downloads) checkFile(event.path);
        else checkYoutube4KFile(event.path);
    }
}

// ---- first filters -------------------------------------------------------------------------

bool DownloadsWatcher::isKnown(const QString& path) const {
    QMutexLocker lock(&m_lock);
    return m_knownFiles.contains(path);
}

void DownloadsWatcher::leftFiled(const QString& path) {
    const FileStatus status = FileSystem::status(path);
    if (status.kind == FileKind::missing) return;
    QMutexLocker lock(&m_lock);
    m_leftFiled.insert(idOf(status));
}

void DownloadsWatcher::rememberLocked(const QString& path) { m_knownFiles.insert(path, FileSystem::status(path).inode); }

void DownloadsWatcher::forgetLocked(const QString& path) {
    releaseCloudPartLocked(path);
    m_emptyFiles.remove(path);
    m_knownFiles.remove(path);
    const QString below = path + u'/';
    m_knownFiles.removeIf([&](const auto& entry) { return entry.key().startsWith(below); });
}

// A cloud part waits in processing only for its merge: once its file has left, a download of the
// same name is new again.
void DownloadsWatcher::releaseCloudPartLocked(const QString& path) {
    for (auto it = m_cloudParts.begin(); it != m_cloudParts.end(); ++it) {
        if (!it->remove(path)) continue;
        m_processingFiles.remove(path);
        letGoHandOver(m_cloudPartEntries.take(path));
        if (it->isEmpty()) m_cloudParts.erase(it);
        return;
    }
}

// `inode` is the entry now at the path (0: none).
bool DownloadsWatcher::isKnownLocked(const QString& path, std::uint64_t inode) {
    const auto it = m_knownFiles.find(path);
    if (it == m_knownFiles.end()) return false;
    if (inode == 0 || *it == inode) return true;
    if (*it == 0) {  // claimed before it existed: this is its first sighting
        *it = inode;
        return true;
    }
    forgetLocked(path);
    return false;
}

bool DownloadsWatcher::isProcessing(const QString& path) const {
    QMutexLocker lock(&m_lock);
    return m_processingFiles.contains(path);
}

bool DownloadsWatcher::isExtractingZipFolder(const QString& path) const {
    const QString name = lastComponent(path);
    for (const QString& archive : m_extractingZips) {
        if (QFileInfo(archive).completeBaseName() == name) return true;
    }
    return false;
}

// A folder an extraction is filling: it and the files directly in it are never downloads.
void DownloadsWatcher::setAsideFolderLocked(const QString& folder) {
    rememberLocked(folder);
    endCheckLocked(folder);
    const auto entries = directEntries(folder);
    if (!entries) return;
    for (const WalkEntry& entry : *entries) {
        if (entry.kind != FileKind::directory) {
            rememberLocked(entry.path);
            endCheckLocked(entry.path);
        }
    }
}

bool DownloadsWatcher::passesFirstFilter(const QString& path, const FileStatus& status, Road road) const {
    // Hidden, or inside a hidden folder of the watched one (where this program and other tools
    // stage their work): never a download.
    const bool inDownloads = road == Road::downloads && path.startsWith(m_downloadsFolder + u'/');
    const QString below = inDownloads ? path.mid(m_downloadsFolder.size() + 1) : lastComponent(path);
    for (const QStringView part : QStringView(below).split(u'/'))
        if (part.startsWith(u'.')) return false;
    const QString extension = extensionOf(path);
    if (extension == QLatin1String("download")) return false;
    const QString lower = extension.toLower();
    if (road == Road::downloads ? lower == QLatin1String("crdownload") : kYoutube4KPartialExtensions.contains(lower))
        return false;
    // Seen without following links: a link is not a download, whatever it points at.
    if (status.kind == FileKind::other) {
        reportNotADownload(path);
        return false;
    }
    if (status.kind == FileKind::link) return false;
    // The video downloader's folder gives files only; in Downloads a path already gone dies later.
    if (road == Road::youtube4K && status.kind != FileKind::regular) return false;
    if (status.kind == FileKind::directory || status.kind == FileKind::missing) return true;
    return extension.isEmpty() || allowedExtensions().contains(lower);
}

void DownloadsWatcher::checkFile(const QString& path) {
    const FileStatus status = FileSystem::status(path);
    if (!passesFirstFilter(path, status, Road::downloads)) return;
    const bool isDir = status.kind == FileKind::directory;

    {
        QMutexLocker lock(&m_lock);
        m_emptyFiles.remove(path);
        if (isDir && isExtractingZipFolder(path)) {
            setAsideFolderLocked(path);
            return;
        }
        if (isKnownLocked(path, status.inode) || m_processingFiles.contains(path) || m_leftFiled.contains(idOf(status))) return;
        // Whatever appears inside a folder that was handed over or set aside is part of it.
        if (m_knownFiles.contains(PathChecks::parentOf(path))) {
            m_knownFiles.insert(path, status.inode);
            return;
        }
        beginCheckLocked(path);
    }
    prepareMediaLibraries();
    after(m_options.intervals.firstCheckMs, [this, path] { verifySize(path, Road::downloads); });
}

// A download is read by the classifier once its size has settled, and reading it needs the media
// libraries, which open on first use (a start would otherwise pay for them) and take tens of
// milliseconds: they are opened while the download waits for its checks, on a worker.
void DownloadsWatcher::prepareMediaLibraries() {
    if (m_mediaLibrariesRequested.exchange(true)) return;
    m_checkPool.start([] { MediaLibraries::av(); });
}

void DownloadsWatcher::checkYoutube4KFile(const QString& path) {
    const FileStatus status = FileSystem::status(path);
    if (!passesFirstFilter(path, status, Road::youtube4K)) return;
    {
        QMutexLocker lock(&m_lock);
        m_emptyFiles.remove(path);
        if (isKnownLocked(path, status.inode) || m_processingFiles.contains(path) || m_leftFiled.contains(idOf(status))) return;
        beginCheckLocked(path);
    }
    prepareMediaLibraries();
    after(m_options.intervals.firstCheckMs, [this, path] { verifySize(path, Road::youtube4K); });
}

// ---- completion ----------------------------------------------------------------------------

void DownloadsWatcher::after(int ms, std::function<void()> work) {
    if (m_closing) return;
    QMetaObject::invokeMethod(
        m_timers,
        [this, ms, work = std::move(work)] {
            QTimer::singleShot(ms, Qt::PreciseTimer, m_timers, [this, work] {
                if (!m_closing) m_checkPool.start(work);
            });
        },
        Qt::QueuedConnection);
}

void DownloadsWatcher::release(const QString& path) {
    QMutexLocker lock(&m_lock);
    endCheckLocked(path);
}

void DownloadsWatcher::verifySize(const QString& path, Road road) {
    const auto first = itemSize(path);
    if (!first) return release(path);
    if (road == Road::downloads) noteVouched(path);
    after(m_options.intervals.recheckMs, [this, path, road, size = first->bytes] { recheckSize(path, road, size); });
}

void DownloadsWatcher::recheckSize(const QString& path, Road road, qint64 firstSize) {
    const auto second = itemSize(path);
    if (!second) return release(path);
    if (second->bytes != firstSize) {
        after(m_options.intervals.retryMs, [this, path, road] { verifySize(path, road); });
        return;
    }
    if (road == Road::downloads && extensionOf(path).toLower() == QLatin1String("zip")) {
        after(m_options.intervals.archiveRecheckMs, [this, path, size = second->bytes] { recheckArchive(path, size); });
        return;
    }
    sizeIsStable(path, road, second->bytes, second->isRegularFile);
}

void DownloadsWatcher::recheckArchive(const QString& path, qint64 size) {
    const auto third = itemSize(path);
    if (!third) return release(path);
    if (third->bytes != size) return verifySize(path, Road::downloads);
    sizeIsStable(path, Road::downloads, third->bytes, third->isRegularFile);
}

void DownloadsWatcher::sizeIsStable(const QString& path, Road road, qint64 size, bool isRegularFile) {
    if (isRegularFile && size == 0) return setAsidePlaceholder(path, road);
    if (road == Road::youtube4K) return processFile(path, std::nullopt);
    continueAfterStabilityCheck(path);
}

// An empty file is a browser's placeholder, whose finished download replaces it with an event of
// its own; or a tool's download that it writes into later, whose close brings it back.
void DownloadsWatcher::setAsidePlaceholder(const QString& path, Road road) {
    {
        QMutexLocker lock(&m_lock);
        endCheckLocked(path);
        m_emptyFiles.insert(path);
    }
    // Written and closed while it was being checked: that close was seen before it was set aside.
    if (const auto size = itemSize(path); size && size->bytes > 0) checkWrittenPlaceholder(path, road);
}

void DownloadsWatcher::checkWrittenPlaceholder(const QString& path, Road road) {
    {
        QMutexLocker lock(&m_lock);
        if (!m_emptyFiles.remove(path)) return;
    }
    if (road == Road::downloads) checkFile(path);
    else checkYoutube4KFile(path);
}

void DownloadsWatcher::continueAfterStabilityCheck(const QString& path) {
    const std::uint64_t inode = FileSystem::status(path).inode;
    bool known = false;
    {
        QMutexLocker lock(&m_lock);
        known = isKnownLocked(path, inode);
    }
    if (known) return release(path);
    checkQuarantineAndProcess(path);
}

void DownloadsWatcher::checkQuarantineAndProcess(const QString& path) {
    const FileStatus status = FileSystem::status(path);
    const bool isDir = status.kind == FileKind::directory;
    {
        QMutexLocker lock(&m_lock);
        if (isDir && isExtractingZipFolder(path)) {
            setAsideFolderLocked(path);
            return;
        }
        if (isKnownLocked(path, status.inode)) {
            endCheckLocked(path);
            return;
        }
        // Written into a folder that was handed over or is still being checked (a file manager's
        // copy, "Extract here"): the folder's item carries it.
        if (isInsideTakenFolderLocked(path, true)) {
            m_knownFiles.insert(path, status.inode);
            endCheckLocked(path);
            return;
        }
    }
    // A folder the user made to sort downloads into, empty or holding only downloads already
    // offered (their rows follow them there), is no download of its own.
    if (isDir && !holdsNewContent(path)) return release(path);
    if (isDir && takeAsStemsFolder(path)) return;

    const QStringList origins = getOriginURLs(path);
    const auto originURL = origins.isEmpty() ? std::nullopt : std::optional(origins.first());
    if (!shouldProcessFile(path, origins)) return release(path);
    if (extensionOf(path).toLower() == QLatin1String("zip")) extractZipAndProcess(path, originURL);
    else processFile(path, originURL);
}

bool DownloadsWatcher::isInsideTakenFolderLocked(const QString& path, bool orBeingChecked) const {
    for (QString folder = PathChecks::parentOf(path); folder != QLatin1String("/"); folder = PathChecks::parentOf(folder)) {
        if (m_knownFiles.contains(folder) || (orBeingChecked && m_processingFiles.contains(folder))) return true;
    }
    return false;
}

bool DownloadsWatcher::holdsNewContent(const QString& folder) const {
    bool found = false;
    const bool complete = FileSystem::walk(folder, [&](const WalkEntry& entry) {
        if (entry.kind == FileKind::directory) return true;
        const FileId id = idOf(FileSystem::status(entry.path));
        QMutexLocker lock(&m_lock);
        const auto followed = m_followed.constFind(entry.path);
        found = followed == m_followed.cend() || followed->id != id;
        return !found;
    });
    // A folder that cannot be read through is judged as before, by its origin.
    return found || !complete;
}

// A folder of two or more audio stems, one of them named like a stem, is one item with no origin.
bool DownloadsWatcher::takeAsStemsFolder(const QString& folder) {
    const auto entries = directEntries(folder);
    if (!entries || entries->isEmpty()) return false;
    QStringList stems;
    bool namedLikeStem = false;
    for (const WalkEntry& entry : *entries) {
        if (entry.kind != FileKind::regular || !kStemsExtensions.contains(extensionOf(entry.name).toLower())) continue;
        stems.append(entry.path);
        const QString lower = entry.name.toLower();
        for (const QString& word : kStemsWords) namedLikeStem = namedLikeStem || lower.contains(word);
    }
    if (stems.size() != entries->size() || stems.size() < 2 || !namedLikeStem) return false;
    {
        QMutexLocker lock(&m_lock);
        rememberLocked(folder);
        for (const QString& stem : stems) rememberLocked(stem);
    }
    processFile(folder, std::nullopt);
    return true;
}

std::optional<QString> DownloadsWatcher::originFromAttribute(const QString& value) {
    static const QRegularExpression quarantineForm(QStringLiteral("^[0-9A-Fa-f]{4};"));
    const QString trimmed = value.trimmed();
    if (!quarantineForm.match(trimmed).hasMatch()) {
        // A plain address, as browsers on Linux write it; a blob address names the page behind it.
        QString url = trimmed.startsWith(QLatin1String("blob:")) ? trimmed.mid(5) : trimmed;
        if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            return url;
        return std::nullopt;
    }
    // "flags;time;agent;address": the first field holding a web address, to the first blank.
    const QStringList fields = trimmed.split(u';', Qt::SkipEmptyParts);
    for (const QString& field : fields) {
        qsizetype start = field.indexOf(QLatin1String("http://"));
        if (start < 0) start = field.indexOf(QLatin1String("https://"));
        if (start < 0) continue;
        QString url = field.mid(start);
        for (qsizetype i = 0; i < url.size(); ++i) {
            const QChar c = url.at(i);
            if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t') {
                url.truncate(i);
                break;
            }
        }
        return url;
    }
    return std::nullopt;
}

QStringList DownloadsWatcher::getOriginURLs(const QString& path) const {
    QStringList origins;
    for (const QString& value : ExtendedAttributes::whereFroms(path))
        if (const auto url = originFromAttribute(value)) origins.append(*url);
    return origins;
}

bool DownloadsWatcher::isEditorRunning() {
    QMutexLocker lock(&m_editorCheckLock);
    if (!m_editorCheckedAt.isValid() || m_editorCheckedAt.elapsed() >= m_options.editorCheckMaxAgeMs) {
        m_editorWasRunning = m_options.isEditorRunning();
        m_editorCheckedAt.start();
    }
    return m_editorWasRunning;
}

bool DownloadsWatcher::shouldProcessFile(const QString& path, const QStringList& originURLs) {
    const std::shared_ptr<const Config> snapshot = m_options.settings ? m_options.settings->snapshot() : nullptr;
    const Config& config = snapshot ? *snapshot : Config::defaultValue();

    // While an editor runs, everything that got this far is taken.
    if (isEditorRunning()) return true;
    if (m_options.stockCache->findForFile(path, {})) return true;
    {
        QMutexLocker lock(&m_lock);
        if (m_vouched.contains(path)) return true;
    }
    using Kind = SiteList::Verdict::Kind;
    const SiteList::Verdict verdict = SiteList::judge(originURLs, config, path);
    if (verdict.kind == Kind::stock) m_options.onStockSiteDownload(verdict.entry);
    return verdict.kind == Kind::cloudStorage || verdict.kind == Kind::stock;
}

// ---- hand-off ------------------------------------------------------------------------------

void DownloadsWatcher::processFile(const QString& path, const std::optional<QString>& originURL) {
    {
        QMutexLocker lock(&m_lock);
        rememberLocked(path);
        m_processingFiles.remove(path);
    }
    handOver(path, originURL);
}

void DownloadsWatcher::offerAgain(const QString& path, const std::optional<QString>& originURL, LeftBehind left) {
    if (left.inItsChecks) {
        if (left.vouched) {
            QMutexLocker lock(&m_lock);
            m_vouched.insert(path);
        }
        return left.fromVideoDownloader ? checkYoutube4KFile(path) : checkFile(path);
    }
    if (!left.fromVideoDownloader && FileSystem::status(path).kind == FileKind::regular &&
        extensionOf(path).toLower() == QLatin1String("zip")) {
        extractZipAndProcess(path, originURL);
        return;
    }
    processFile(path, originURL);
}

// Kept before it is posted: a post the main thread never takes (the quit stopped its loop) still
// leaves the item to be offered at the next start.
void DownloadsWatcher::handOver(const QString& path, const std::optional<QString>& originURL, QUuid recorded) {
    QStringList carried;
    {
        QMutexLocker lock(&m_lock);
        const FileId id = idOf(FileSystem::status(path));
        // Handed over before in this run and moved out and back: its row was shown, and is only
        // shown again; nothing of it is left to the next start.
        if (recorded.isNull() && m_shownBefore.remove(id)) endCheckLocked(path);
        else if (recorded.isNull()) recorded = acceptLocked(path, originURL);
        // Downloads offered before and moved into a folder that is now an item are part of it.
        const QString below = path + u'/';
        for (auto it = m_followed.begin(); it != m_followed.end();) {
            if (it->cloudGroup.isEmpty() && it.key().startsWith(below)) {
                carried.append(it.key());
                it = m_followed.erase(it);
            } else {
                ++it;
            }
        }
        m_followed.insert(path, {id, {}});
    }
    for (const QString& inside : carried) announceMove(inside, std::nullopt);
    QMetaObject::invokeMethod(
        this,
        [this, path, originURL, recorded] {
            if (onNewFile) onNewFile(path, originURL, recorded);
        },
        Qt::QueuedConnection);
}

QUuid DownloadsWatcher::keepHandOver(const QString& path, const std::optional<QString>& originURL) {
    if (!m_handOvers) return {};
    DownloadItem item;
    item.id = newUuid();
    item.path = path;
    item.originUrl = originURL;
    m_handOvers->approved({item});
    return item.id;
}

void DownloadsWatcher::letGoHandOver(const QUuid& entry) {
    if (m_handOvers && !entry.isNull()) m_handOvers->ended(entry);
}

// Kept from the moment it is seen, so that an end during its checks leaves it to the next start;
// what lies in a folder being checked comes with that folder.
void DownloadsWatcher::beginCheckLocked(const QString& path) {
    m_processingFiles.insert(path);
    if (!m_handOvers || isInsideTakenFolderLocked(path, true)) return;
    const QUuid entry = newUuid();
    m_handOvers->seen(entry, path, m_vouched.contains(path));
    m_seenEntries.insert(path, entry);
}

void DownloadsWatcher::endCheckLocked(const QString& path) {
    m_processingFiles.remove(path);
    m_vouched.remove(path);
    letGoHandOver(m_seenEntries.take(path));
}

QUuid DownloadsWatcher::acceptLocked(const QString& path, const std::optional<QString>& originURL) {
    m_vouched.remove(path);
    const QUuid seen = m_seenEntries.take(path);
    if (!m_handOvers) return {};
    if (seen.isNull()) return keepHandOver(path, originURL);
    m_handOvers->accepted(seen, originURL);
    return seen;
}

// What takes a download whatever its origin (an editor running, the browser's word on it) is noted
// on its entry while it is checked: a start after a cut takes it as this run would have.
void DownloadsWatcher::noteVouched(const QString& path) {
    QUuid entry;
    {
        QMutexLocker lock(&m_lock);
        entry = m_seenEntries.value(path);
    }
    if (entry.isNull() || !(isEditorRunning() || m_options.stockCache->findForFile(path, {}))) return;
    m_handOvers->vouched(entry);
}

// ---- archives ------------------------------------------------------------------------------

// Marks each folder an extraction or merge is about to create as known before it exists, so
// that its own events never start checks; a name that turned out to be taken is given back
// unless it was known before.
Unzipper::FolderClaim DownloadsWatcher::knownFolderClaim(std::shared_ptr<QSet<QString>> addedByClaim) {
    return {[this, addedByClaim](const QString& folder) {
                QMutexLocker lock(&m_lock);
                if (!m_knownFiles.contains(folder)) {
                    m_knownFiles.insert(folder, 0);  // not there yet
                    addedByClaim->insert(folder);
                }
            },
            [this, addedByClaim](const QString& folder) {
                QMutexLocker lock(&m_lock);
                if (addedByClaim->remove(folder)) m_knownFiles.remove(folder);
            }};
}

Unzipper::FolderClaim DownloadsWatcher::ownWork() {
    // Claimed ahead (no inode yet): its first sighting is the program's own item, and a later
    // entry of another inode there is news again.
    return {[this](const QString& path) {
                QMutexLocker lock(&m_lock);
                m_knownFiles.insert(QDir::cleanPath(path), 0);
            },
            [this](const QString& path) {
                QMutexLocker lock(&m_lock);
                const QString cleaned = QDir::cleanPath(path);
                if (const auto it = m_knownFiles.constFind(cleaned); it != m_knownFiles.cend() && *it == 0)
                    m_knownFiles.erase(it);
            }};
}

void DownloadsWatcher::extractZipAndProcess(const QString& archive, const std::optional<QString>& originURL) {
    CloudZipMerger& merger = *m_options.merger;
    if (const auto part = CloudZipGroup::parse(lastComponent(archive))) {
        const FileId id = idOf(FileSystem::status(archive));
        {
            QMutexLocker lock(&m_lock);
            m_processingFiles.insert(archive);
            m_cloudParts[part->baseName].insert(archive);
            m_followed.insert(archive, {id, part->baseName});
            rememberLocked(archive);
            if (!m_cloudPartEntries.contains(archive)) m_cloudPartEntries.insert(archive, acceptLocked(archive, originURL));
            else letGoHandOver(m_seenEntries.take(archive));
        }
        const CloudZipGroupStatus status = merger.addPart(archive, originURL);
        // A rename followed before the merger held the part moved it here only: the group follows too.
        QString movedTo;
        {
            QMutexLocker lock(&m_lock);
            if (!m_followed.contains(archive))
                for (auto it = m_followed.cbegin(); it != m_followed.cend(); ++it)
                    if (it->id == id && it->cloudGroup == part->baseName) movedTo = it.key();
        }
        if (!movedTo.isEmpty()) merger.movePart(archive, movedTo);
        if (status.kind == CloudZipGroupStatus::Kind::allPartsReceived)
            mergeAndProcessGoogleDriveGroup(status.baseName, originURL);
        return;
    }
    QUuid entry;
    {
        QMutexLocker lock(&m_lock);
        entry = acceptLocked(archive, originURL);
        m_extractingZips.insert(archive);
    }
    m_archivePool.start([this, archive, originURL, entry] { extractArchive(archive, originURL, entry); });
}

void DownloadsWatcher::extractArchive(const QString& archive, const std::optional<QString>& originURL, const QUuid& entry) {
    // The archive goes once it is extracted, but only while it still is the one extracted: a new
    // download under its name meanwhile stays.
    CopiedSource extracted(archive);
    struct stat info {};
    if (::lstat(QFile::encodeName(archive).constData(), &info) == 0) extracted.note({}, info);
    auto claimed = std::make_shared<QSet<QString>>();
    // Before the folder takes its name, the list holds it as well as the archive, marked as about
    // to be put there: a cut before that offers the archive again, a cut after it the folder, never
    // both and never neither.
    Unzipper::FolderClaim claim = knownFolderClaim(claimed);
    auto folderEntry = std::make_shared<QUuid>();
    claim.willCreate = [this, known = claim.willCreate, entry, folderEntry, originURL](const QString& folder) {
        known(folder);
        if (!m_handOvers || entry.isNull() || FileSystem::status(folder).kind != FileKind::missing) return;
        *folderEntry = keepHandOver(folder, originURL);
        m_handOvers->placing(entry, folder);
    };
    claim.notCreated = [this, unknown = claim.notCreated, folderEntry](const QString& folder) {
        unknown(folder);
        letGoHandOver(std::exchange(*folderEntry, QUuid()));
    };
    const auto result = Unzipper::unzip(archive, m_options.archiveFolder(), claim);
    if (!result) {
        letGoHandOver(*folderEntry);
        // The download is still shown: the archive itself goes to the queue.
        {
            QMutexLocker lock(&m_lock);
            m_extractingZips.remove(archive);
            for (const QString& folder : *claimed) m_knownFiles.remove(folder);
            rememberLocked(archive);
            m_processingFiles.remove(archive);
        }
        handOver(archive, originURL, entry);
        return;
    }
    {
        QMutexLocker lock(&m_lock);
        for (const QString& file : result->files) {
            endCheckLocked(file);
            rememberLocked(file);
        }
    }
    if (!result->files.isEmpty()) handOver(result->folder, originURL, *folderEntry);
    else letGoHandOver(*folderEntry);
    // Its folder stands for it from now on (the list says the archive was put there).
    letGoHandOver(entry);
    const bool replacedMeanwhile = extracted.remove() == ESTALE;
    {
        QMutexLocker lock(&m_lock);
        m_processingFiles.remove(archive);
        m_extractingZips.remove(archive);
    }
    // Its events came while the name was being extracted: what lies there now is looked at anew.
    if (replacedMeanwhile) checkFile(archive);
}

void DownloadsWatcher::mergeAndProcessGoogleDriveGroup(const QString& baseName, const std::optional<QString>& originURL) {
    if (m_closing) return;
    m_archivePool.start([this, baseName, originURL] {
        const auto merged = m_options.merger->mergeGroup(baseName, knownFolderClaim(std::make_shared<QSet<QString>>()));
        QList<QUuid> partEntries;
        {
            // The merge has ended, well or not: its parts are no longer in progress. A part that
            // stays in the folder (a failed one) is still known, so only a new download of its name
            // counts again.
            QMutexLocker lock(&m_lock);
            if (!merged && merged.error().kind == CloudZipMergerError::Kind::alreadyMerging) return;
            for (const QString& part : m_cloudParts.take(baseName)) {
                m_processingFiles.remove(part);
                m_followed.remove(part);
                partEntries.append(m_cloudPartEntries.take(part));
            }
            if (merged)
                for (const QString& file : *merged) rememberLocked(file);
        }
        if (merged) {
            for (const QString& file : *merged) {
                const QString extension = extensionOf(file).toLower();
                if (!extension.isEmpty() && allowedExtensions().contains(extension)) handOver(file, originURL);
            }
        }
        // Its files are kept from here on; a group that failed is the merger's to offer again.
        for (const QUuid& entry : partEntries) letGoHandOver(entry);
    });
}

}  // namespace kestrune
