#include "DownloadsWatcherFixture.h"

#include "core/CopiedSource.h"
#include "platform/ExtendedAttributes.h"
#include "support/WaitFor.h"

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace kestrune;
using namespace kestrune::test;

namespace {

QStringList allPathsBelow(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) out.append(it.next());
    out.sort();
    return out;
}

// Counts what inotify sees opened or read in a folder (the folder itself included).
class OpenCounter {
public:
    explicit OpenCounter(const QString& folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    ~OpenCounter() { ::close(m_fd); }
    int count() {
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(buffer + at)->len)
                ++m_count;
        }
        return m_count;
    }

private:
    int m_fd;
    int m_count = 0;
};

bool makeSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || name.size() >= qsizetype(sizeof address.sun_path)) return false;
    std::memcpy(address.sun_path, name.constData(), name.size());
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);  // the socket file stays
    return bound;
}

void pause(int ms) { waitFor([] { return false; }, ms); }

}  // namespace

class DownloadsWatcherTest : public DownloadsWatcherFixture {};

TEST_F(DownloadsWatcherTest, FifosSocketsAndLinksAreNeverDownloads) {
    m_editorRunning = true;  // whatever passes the filters would be taken
    const DownloadsWatcher::Intervals designed;
    makeWatcher(Config::defaultValue(), designed);
    const QString outside = writeFile(m_home.path() + "/outside/secret.wav", "outside");
    OpenCounter opens(m_home.path() + "/outside");

    // How long a download takes to be handed over on this machine as busy as it is now, with
    // nothing hostile beside it: what the song's hand-over below is held to, plus a second.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitForHandOver(dropFile("first.wav", "first")));
    const qint64 plainMs = clock.elapsed();

    const QStringList hostile = {downloads() + "/stream.mp3", downloads() + "/stream2.mp4",
                                 downloads() + "/sock.wav",   downloads() + "/linked.wav",
                                 downloads() + "/root-link.zip", downloads() + "/a.mp3",
                                 downloads() + "/b.mp3"};
    ASSERT_EQ(::mkfifo(QFile::encodeName(hostile[0]).constData(), 0644), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(hostile[1]).constData(), 0644), 0);
    ASSERT_TRUE(makeSocket(hostile[2]));
    ASSERT_TRUE(QFile::link(outside, hostile[3]));
    ASSERT_TRUE(QFile::link("/", hostile[4]));
    ASSERT_TRUE(QFile::link(hostile[6], hostile[5]));  // a loop: a.mp3 -> b.mp3 -> a.mp3
    ASSERT_TRUE(QFile::link(hostile[5], hostile[6]));

    clock.restart();
    const QString song = dropFile("song.wav", "song");
    ASSERT_TRUE(waitForHandOver(song));
    EXPECT_LE(clock.elapsed(), plainMs + 1000) << "a download beside them waited for them";
    pause(designed.firstCheckMs + designed.recheckMs + 500);  // time for anything else to come
    EXPECT_EQ(handOvers().size(), 2);
    for (const QString& path : hostile) EXPECT_FALSE(m_watcher->isKnown(path)) << path.toStdString();
    EXPECT_EQ(opens.count(), 0) << "nothing outside the Downloads folder is opened";
}

TEST_F(DownloadsWatcherTest, OverflowRescanOffersOnlyWhatIsNew) {
    // Old stock downloads, there before the start: a rescan must not take them for new ones.
    const QString oldFile = dropFile("old stock.wav", "old");
    const QString oldArchive = dropZip("Old Pack.zip", {{"a.wav", "a"}});
    makeWatcher();
    const QString fresh = dropFile("fresh.wav", "new");
    m_watcher->simulateOverflow();
    ASSERT_TRUE(waitForHandOver(fresh));
    m_watcher->simulateOverflow();  // and once more after the hand-off
    pause(500);
    EXPECT_EQ(handOvers().size(), 1);
    EXPECT_FALSE(m_watcher->isKnown(oldFile));
    EXPECT_TRUE(QFileInfo::exists(oldArchive)) << "an old archive is neither extracted nor deleted";
    EXPECT_FALSE(QFileInfo::exists(downloads() + "/Old Pack"));
}

TEST_F(DownloadsWatcherTest, FolderFilledWhileAnEditorRunsIsOneItem) {
    m_editorRunning = true;
    makeWatcher();
    // A file manager's copy: the folder first, then its files one by one.
    const QString folder = downloads() + "/Copied Pack";
    ASSERT_TRUE(QDir().mkdir(folder));
    QStringList files;
    for (int i = 1; i <= 3; ++i) {
        files.append(writeFile(folder + QString("/take %1.wav").arg(i), "take"));
        pause(30);
    }
    ASSERT_TRUE(waitForHandOver(folder));
    ASSERT_TRUE(waitUntilSettled(files));
    pause(400);
    EXPECT_EQ(handOvers().size(), 1);
    for (const QString& file : files) EXPECT_EQ(handOverCount(file), 0) << file.toStdString();
}

// Told ahead, by path, of what the program makes in Downloads (a filing into a project kept
// there), the watcher never offers it; a path told but not made after all, and a download of the
// same name elsewhere, are downloads as ever.
TEST_F(DownloadsWatcherTest, WhatTheProgramMakesInDownloadsIsNeverOffered) {
    m_editorRunning = true;  // every folder and file that gets through the first filters is taken
    const QString job = downloads() + "/ClientJob";
    writeFile(job + "/ClientJob.prproj", "project");
    makeWatcher();
    const Unzipper::FolderClaim own = m_watcher->ownWork();

    const QStringList made{job + "/03_Audio", job + "/03_Audio/Music", job + "/03_Audio/Music/track.wav"};
    for (const QString& path : made) own.willCreate(path);
    ASSERT_TRUE(QDir().mkpath(job + "/03_Audio/Music"));
    const QString staged = writeFile(staging() + "/track.wav", "take");
    ASSERT_TRUE(QFile::rename(staged, made.last()));
    // A filing that failed before it made its folder gives the name back.
    own.willCreate(job + "/04_Graphics");
    own.notCreated(job + "/04_Graphics");

    ASSERT_TRUE(QDir().mkpath(job + "/04_Graphics"));
    writeFile(job + "/04_Graphics/logo.png", "png");
    ASSERT_TRUE(QDir().mkpath(downloads() + "/03_Audio"));
    writeFile(downloads() + "/03_Audio/loop.wav", "loop");
    EXPECT_TRUE(waitForHandOver(job + "/04_Graphics")) << "a name given back was swallowed";
    EXPECT_TRUE(waitForHandOver(downloads() + "/03_Audio")) << "the same name elsewhere was swallowed";
    ASSERT_TRUE(waitUntilSettled(made));
    pause(300);
    for (const QString& path : made) EXPECT_EQ(handOverCount(path), 0) << path.toStdString();
}

// A folder with nothing new of its own, empty or holding only downloads offered before (moved in
// by the user to sort them), is no download; one with a new download beside them is, and takes
// those it holds with it.
TEST_F(DownloadsWatcherTest, AFolderIsADownloadOnlyForWhatIsNewInIt) {
    m_editorRunning = true;
    makeWatcher();
    QList<std::pair<QString, std::optional<QString>>> moves;
    m_watcher->onItemMoved = [&](const QString& from, const std::optional<QString>& to) { moves.append({from, to}); };
    const QString sorted = dropFile("sorted.wav", "a");
    const QString joined = dropFile("joined.wav", "b");
    ASSERT_TRUE(waitForHandOver(sorted));
    ASSERT_TRUE(waitForHandOver(joined));

    const QString empty = downloads() + "/Empty";
    const QString sorting = downloads() + "/Sorting";
    const QString batch = downloads() + "/Batch";
    for (const QString& folder : {empty, sorting, batch}) ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_TRUE(QFile::rename(sorted, sorting + "/sorted.wav"));
    ASSERT_TRUE(QFile::rename(joined, batch + "/joined.wav"));
    writeFile(batch + "/fresh.wav", "new");

    EXPECT_TRUE(waitForHandOver(batch));
    ASSERT_TRUE(waitUntilSettled({empty, sorting, batch, batch + "/fresh.wav"}));
    pause(300);
    EXPECT_EQ(handOverCount(empty), 0);
    EXPECT_EQ(handOverCount(sorting), 0);
    EXPECT_EQ(handOvers().size(), 3);
    using Move = std::pair<QString, std::optional<QString>>;
    EXPECT_TRUE(moves.contains(Move{sorted, sorting + "/sorted.wav"}));
    EXPECT_TRUE(moves.contains(Move{batch + "/joined.wav", std::nullopt})) << "the folder did not take its row";
}

TEST_F(DownloadsWatcherTest, OriginsAcceptedOrNot) {
    Config config = Config::defaultValue();
    config.stockWebsites.append("");              // empty entries typed by a user match nothing
    config.blacklistedWebsites = {"", "pond5.com/banned"};
    config.stockWebsites.append("mystock");       // a typed entry keeps matching anywhere
    makeWatcher(config);
    const struct {
        const char* attribute;
        std::optional<QString> origin;  // handed over with this origin; none: rejected
    } cases[] = {
        {"https://www.pond5.com/item/1", "https://www.pond5.com/item/1"},
        {"https://www.pond5.com/item/1?ref=http://tracker.example/x", "https://www.pond5.com/item/1?ref=http://tracker.example/x"},
        {"https://artlist.io/song/1;variant=2", "https://artlist.io/song/1;variant=2"},
        {"  https://www.fab.com/listings/7 \n", "https://www.fab.com/listings/7"},
        {"0081;5f1e;Chrome;https://artlist.io/song/9 extra", "https://artlist.io/song/9"},
        {"https://pixabay.com/music/beat-1/", "https://pixabay.com/music/beat-1/"},
        {"https://cdn.mystock-files.net/x", "https://cdn.mystock-files.net/x"},
        {"https://drive.usercontent.google.com/download?id=1", "https://drive.usercontent.google.com/download?id=1"},
        {"https://anystudio.com/track", std::nullopt},
        {"https://prefab.com/model", std::nullopt},
        {"https://pixabay.com/photos/x", std::nullopt},
        {"https://dropbox.com.example.net/s/x", std::nullopt},
        {"https://example.org/go?to=https://pond5.com/x", std::nullopt},
        {"https://pond5.com/banned/item", std::nullopt},
        {"data:audio/wav;base64,AAAA", std::nullopt},
    };
    QStringList paths;
    int n = 0;
    for (const auto& c : cases) paths.append(dropFile(QString("origin%1.wav").arg(++n), "x", QString(c.attribute)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].origin) ASSERT_TRUE(waitForHandOver(paths[i])) << cases[i].attribute;
    }
    ASSERT_TRUE(waitUntilSettled(paths));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].attribute);
        const auto handed = handOvers();
        const auto it = std::find_if(handed.cbegin(), handed.cend(), [&](const HandOver& h) { return h.path == paths[i]; });
        if (!cases[i].origin) {
            EXPECT_EQ(it, handed.cend());
            continue;
        }
        ASSERT_NE(it, handed.cend());
        EXPECT_EQ(it->origin, cases[i].origin);
    }
}

TEST_F(DownloadsWatcherTest, GrowingFileIsHandedOverOnceAfterItStopsGrowing) {
    makeWatcher(Config::defaultValue(), DownloadsWatcher::Intervals{});  // the designed waits
    const QString path = dropFile("clip.mp4", "start");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    QElapsedTimer writing;
    writing.start();
    qint64 lastWrite = 0;
    while (writing.elapsed() < 3000) {
        file.write(QByteArray(4096, 'x'));
        file.flush();
        lastWrite = writing.elapsed();
        EXPECT_EQ(handOverCount(path), 0) << "handed over while still growing";
        waitFor([] { return false; }, 100);  // keeps the main loop turning between writes
    }
    file.close();
    const qint64 finalSize = QFileInfo(path).size();

    ASSERT_TRUE(waitForHandOver(path, 15000));
    EXPECT_GE(writing.elapsed() - lastWrite, 1000);  // at least one full re-check after the last write
    const auto handed = handOvers();
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].origin, QString(kStockOrigin));
    EXPECT_EQ(handed[0].content.size(), finalSize);
    EXPECT_TRUE(m_watcher->isKnown(path));
}

// A path is known only while its entry is there: a name handled once is a new download after the
// file left Downloads, or when another file took its name (a browser renaming over it).
TEST_F(DownloadsWatcherTest, AHandledNameIsNewAgainOnceItsFileLeftOrWasReplaced) {
    makeWatcher();
    const QString path = dropFile("preview.wav", "first");
    ASSERT_TRUE(waitForHandOver(path));
    ASSERT_TRUE(QFile::rename(path, staging() + "/approved.wav"));  // moved into a project
    ASSERT_TRUE(waitFor([&] { return !m_watcher->isKnown(path); })) << "still known after it left";

    dropFile("preview.wav", "second");
    ASSERT_TRUE(waitFor([&] { return handOverCount(path) == 2; })) << "the re-download was ignored";
    ASSERT_TRUE(waitUntilSettled({path}));

    // Downloaded again while the last one is still there: the new file takes the name by a rename.
    const QString part = writeFile(staging() + "/preview.wav.part", "third");
    ASSERT_EQ(ExtendedAttributes::write(part, ExtendedAttributes::kOriginUrl, kStockOrigin), 0);
    ASSERT_EQ(::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()), 0);
    ASSERT_TRUE(waitFor([&] { return handOverCount(path) == 3; })) << "the replacing file was ignored";
    ASSERT_TRUE(waitUntilSettled({path}));
    EXPECT_EQ(handOvers().last().content, "third");

    // Deleted: forgotten too.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_TRUE(waitFor([&] { return !m_watcher->isKnown(path); }));
}

TEST_F(DownloadsWatcherTest, FirstFiltersIgnorePartialHiddenAndForeignNames) {
    makeWatcher();
    // A hidden folder is where work is staged (an archive unpacked before it moves on).
    QDir().mkpath(downloads() + "/.pack.zip.kestrune-1a2b3c/Stems");
    QDir().mkpath(staging() + "/.pack.zip.kestrune-1a2b3c/Stems");
    const QStringList ignored = {dropFile(".x", "x"), dropFile("a.crdownload", "x"), dropFile("B.CRDOWNLOAD", "x"),
                                 dropFile("notes.txt", "x"), dropFile("clip.mp4.download", "x"),
                                 dropFile(".pack.zip.kestrune-1a2b3c/Stems/drums.wav", "x")};
    const QString upper = dropFile("Track.WAV", "x");
    const QString noExtension = dropFile("README", "x");
    ASSERT_TRUE(waitForHandOver(upper));
    ASSERT_TRUE(waitForHandOver(noExtension));
    ASSERT_TRUE(waitUntilSettled(ignored));
    for (const QString& path : ignored) {
        EXPECT_EQ(handOverCount(path), 0) << path.toStdString();
        EXPECT_FALSE(m_watcher->isKnown(path));
    }

    // A browser's partial download gets its final name by a rename inside the folder.
    const QString partial = dropFile("final.mov.crdownload", "movie");
    const QString finalName = downloads() + "/final.mov";
    ASSERT_TRUE(QFile::rename(partial, finalName));
    ASSERT_TRUE(waitForHandOver(finalName));
    EXPECT_EQ(handOvers().size(), 3);
}

TEST_F(DownloadsWatcherTest, EmptyPlaceholderIsReleasedAndTheFinishedFileHandedOverOnce) {
    makeWatcher();
    const QString placeholder = dropFile("clip.mp4", "");
    ASSERT_TRUE(waitFor([&] { return m_watcher->isProcessing(placeholder); }));
    ASSERT_TRUE(waitFor([&] { return !m_watcher->isProcessing(placeholder); }));
    EXPECT_FALSE(m_watcher->isKnown(placeholder));  // released, not set aside
    EXPECT_EQ(handOverCount(placeholder), 0);

    const QByteArray content(200000, 'v');
    const QString part = writeFile(staging() + "/clip.mp4.part", content);
    ASSERT_EQ(ExtendedAttributes::write(part, ExtendedAttributes::kOriginUrl, kStockOrigin), 0);
    ASSERT_EQ(::rename(QFile::encodeName(part).constData(), QFile::encodeName(placeholder).constData()), 0);

    ASSERT_TRUE(waitForHandOver(placeholder));
    ASSERT_TRUE(waitUntilSettled({placeholder}));
    const auto handed = handOvers();
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].content, content);
}

TEST_F(DownloadsWatcherTest, AcceptanceRulesInOrder) {
    Config config = Config::defaultValue();
    config.blacklistedWebsites = {"Pond5.com/banned"};
    makeWatcher(config);

    StockMetadata cached;
    cached.filename = "from extension.wav";
    m_stockCache->add(cached);
    m_cacheNow = m_cacheNow + 120;  // past the window in which any file would match the record

    const QString stock = dropFile("stock.wav", "x", QString("https://www.POND5.com/item/1"));
    const QString cloud = dropFile("cloud.wav", "x", QString("https://www.dropbox.com/s/pond5.com/x"));
    const QString banned = dropFile("banned.wav", "x", QString("https://pond5.com/banned/item"));
    const QString unknownSite = dropFile("elsewhere.wav", "x", QString("https://example.org/a.wav"));
    const QString noOrigin = dropFile("plain.wav", "x", std::nullopt);
    const QString referrerOnly = writeFile(staging() + "/referred.wav", "x");
    ExtendedAttributes::write(referrerOnly, ExtendedAttributes::kReferrerUrl, "https://artlist.io/song/9");
    QFile::rename(referrerOnly, downloads() + "/referred.wav");
    const QString extensionRecord = dropFile("from extension.wav", "x", std::nullopt);

    ASSERT_TRUE(waitForHandOver(stock));
    ASSERT_TRUE(waitForHandOver(cloud));
    ASSERT_TRUE(waitForHandOver(downloads() + "/referred.wav"));
    ASSERT_TRUE(waitForHandOver(extensionRecord));
    ASSERT_TRUE(waitUntilSettled({banned, unknownSite, noOrigin}));
    EXPECT_EQ(handOverCount(banned), 0);
    EXPECT_EQ(handOverCount(unknownSite), 0);
    EXPECT_EQ(handOverCount(noOrigin), 0);
    EXPECT_FALSE(m_watcher->isKnown(unknownSite));  // rejected items stay unknown: a later event is examined again
    {
        QMutexLocker lock(&m_lock);
        // The cloud host is tested before the stock sites: no event for it.
        QStringList sites = m_stockSites;  // checks run in parallel: any order
        sites.sort();
        EXPECT_EQ(sites, (QStringList{"artlist.io", "pond5.com"}));
    }

    // While an editor runs everything is taken, blacklisted sites and files without origin included.
    m_editorRunning = true;
    const QString bannedLater = dropFile("banned2.wav", "x", QString("https://pond5.com/banned/item"));
    const QString plainLater = dropFile("plain2.wav", "x", std::nullopt);
    ASSERT_TRUE(waitForHandOver(bannedLater));
    ASSERT_TRUE(waitForHandOver(plainLater));
    for (const auto& h : handOvers()) {
        if (h.path == plainLater) EXPECT_FALSE(h.origin);
    }
}

TEST_F(DownloadsWatcherTest, OriginIsThePlainAddressOrTheWebAddressOfAQuarantineValue) {
    EXPECT_EQ(DownloadsWatcher::originFromAttribute("0081;5f1e;Chrome;https://a.example/x.wav more text\n"),
              QString("https://a.example/x.wav"));
    EXPECT_EQ(DownloadsWatcher::originFromAttribute("https://plain.example/y?z=1"), QString("https://plain.example/y?z=1"));
    EXPECT_EQ(DownloadsWatcher::originFromAttribute("blob:https://site.example/uuid"), QString("https://site.example/uuid"));
    EXPECT_EQ(DownloadsWatcher::originFromAttribute("https://a.example/p;q?next=http://b.example"),
              QString("https://a.example/p;q?next=http://b.example"));
    EXPECT_FALSE(DownloadsWatcher::originFromAttribute(";;x;http://old.example\tz")) << "neither form";
    EXPECT_FALSE(DownloadsWatcher::originFromAttribute("data:audio/wav;base64,AAAA"));
    EXPECT_FALSE(DownloadsWatcher::originFromAttribute(""));
}

TEST_F(DownloadsWatcherTest, StemsFolderIsOneItemWithoutOrigin) {
    makeWatcher();
    writeFile(staging() + "/Song Stems/drums.wav", "d");
    writeFile(staging() + "/Song Stems/bass.wav", "b");
    writeFile(staging() + "/Mixed/drums.wav", "d");
    writeFile(staging() + "/Mixed/notes.txt", "n");
    ASSERT_TRUE(QFile::rename(staging() + "/Song Stems", downloads() + "/Song Stems"));
    ASSERT_TRUE(QFile::rename(staging() + "/Mixed", downloads() + "/Mixed"));  // no origin: rejected

    ASSERT_TRUE(waitForHandOver(downloads() + "/Song Stems"));
    ASSERT_TRUE(waitUntilSettled({downloads() + "/Mixed"}));
    const auto handed = handOvers();
    ASSERT_EQ(handed.size(), 1);
    EXPECT_FALSE(handed[0].origin);
    EXPECT_TRUE(m_watcher->isKnown(downloads() + "/Song Stems/drums.wav"));

    // A file later added to a handed-over folder is part of it, never an item of its own.
    const QString later = dropFile("extra.wav", "x");
    ASSERT_TRUE(QFile::rename(later, downloads() + "/Song Stems/extra.wav"));
    ASSERT_TRUE(waitFor([&] { return m_watcher->isKnown(downloads() + "/Song Stems/extra.wav"); }));
}

TEST_F(DownloadsWatcherTest, ArchiveIsExtractedIntoItsFolderAndThatFolderHandedOverOnce) {
    makeWatcher();
    const QString archive = dropZip("Pack.zip", {{"a.wav", "a"}, {"Sub/b.mov", "b"}, {".DS_Store", "x"}});
    const QString folder = downloads() + "/Pack";
    ASSERT_TRUE(waitForHandOver(folder));
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(archive); }));
    ASSERT_TRUE(waitUntilSettled({archive, folder, folder + "/a.wav", folder + "/Sub", folder + "/Sub/b.mov"}));
    const auto handed = handOvers();
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].origin, QString(kStockOrigin));
    EXPECT_EQ(readFile(folder + "/Sub/b.mov"), "b");
}

// The same archive downloaded again while the first one is extracted (the browser renames the new
// one over it): the new one is no leftover to remove, but a download of its own.
TEST_F(DownloadsWatcherTest, AnArchiveDownloadedAgainWhileItIsExtractedIsKeptAndTakenAgain) {
    makeWatcher();
    std::atomic<int> removals{0};
    CopiedSource::setBeforeRemovalForTesting([&](const QString& archive) {
        if (removals++ > 0) return;
        const QString again = writeFile(staging() + "/Pack.zip", makeZip({{"again.wav", "again"}}));
        ASSERT_EQ(ExtendedAttributes::write(again, ExtendedAttributes::kOriginUrl, kStockOrigin), 0);
        ASSERT_EQ(::rename(QFile::encodeName(again).constData(), QFile::encodeName(archive).constData()), 0);
    });
    const QString archive = dropZip("Pack.zip", {{"a.wav", "a"}});
    ASSERT_TRUE(waitForHandOver(downloads() + "/Pack"));
    ASSERT_TRUE(waitForHandOver(downloads() + "/Pack_1")) << "the new archive was not taken";
    CopiedSource::setBeforeRemovalForTesting({});
    EXPECT_EQ(readFile(downloads() + "/Pack/a.wav"), "a");
    EXPECT_EQ(readFile(downloads() + "/Pack_1/again.wav"), "again");
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(archive); }));
}

TEST_F(DownloadsWatcherTest, ExistingFolderIsNotMixedInto) {
    writeFile(downloads() + "/Pack/mine.wav", "the user's own");
    makeWatcher();
    dropZip("Pack.zip", {{"mine.wav", "from the archive"}, {"new.wav", "n"}});
    const QString folder = downloads() + "/Pack_1";
    ASSERT_TRUE(waitForHandOver(folder));
    EXPECT_EQ(readFile(downloads() + "/Pack/mine.wav"), "the user's own");
    EXPECT_EQ(QDir(downloads() + "/Pack").entryList(QDir::Files), QStringList{"mine.wav"});
    EXPECT_EQ(readFile(folder + "/mine.wav"), "from the archive");
    ASSERT_TRUE(waitUntilSettled({folder, folder + "/mine.wav", folder + "/new.wav"}));
    EXPECT_EQ(handOvers().size(), 1);
}

TEST_F(DownloadsWatcherTest, HostileArchivesAreHandedOverUnextracted) {
    makeWatcher();
    const QString victim = writeFile(m_home.path() + "/victim/file.txt", "original");
    const struct {
        const char* name;
        QList<ZipEntry> entries;
    } cases[] = {
        {"Climb.zip", {{"ok.wav", "ok"}, {"../../escape.wav", "bad"}}},
        {"Absolute.zip", {{"ok.wav", "ok"}, {m_home.path() + "/absolute.wav", "bad"}}},
        {"Through.zip", {{"lnk", (m_home.path() + "/victim").toUtf8(), true}, {"lnk/through.wav", "bad"}}},
        {"Passwd.zip", {{"passwd-link.mp3", "/etc/passwd", true}}},
        {"Bomb.zip", {zerosEntry("zeros.wav", 1u << 30, kCrcOfOneGiBOfZeros)}},
    };
    QStringList archives;
    for (const auto& c : cases) archives.append(dropZip(c.name, c.entries));
    dropZip("Normal.zip", {{"a.wav", "a"}});

    ASSERT_TRUE(waitForHandOver(downloads() + "/Normal"));
    EXPECT_EQ(readFile(downloads() + "/Normal/a.wav"), "a");
    for (const QString& archive : archives) {
        SCOPED_TRACE(archive.toStdString());
        ASSERT_TRUE(waitForHandOver(archive));
        EXPECT_TRUE(QFileInfo::exists(archive)) << "handed over as itself";
        EXPECT_FALSE(QFileInfo::exists(downloads() + "/" + QFileInfo(archive).completeBaseName()))
            << "no folder left behind";
    }
    EXPECT_EQ(handOvers().size(), archives.size() + 1);
    EXPECT_EQ(readFile(victim), "original");
    for (const QString& path : allPathsBelow(m_home.path())) {
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << path.toStdString();
        const bool expected = path.startsWith(downloads() + "/") || path.startsWith(m_home.path() + "/victim") ||
                              path.startsWith(m_home.path() + "/.") || path.startsWith(staging()) ||
                              path == downloads() || path == m_home.documents();
        EXPECT_TRUE(expected) << path.toStdString();
    }
}

TEST_F(DownloadsWatcherTest, ThreeCloudPartsMergeIntoOneFolderOnce) {
    makeWatcher();
    const QString stamp = "20240618T091234Z";
    for (int n = 1; n <= 3; ++n) {
        dropZip(QString("Footage-%1-3-00%2.zip").arg(stamp).arg(n),
                {{QString("clip%1.mov").arg(n), "c"}, {"shared.wav", QByteArray::number(n)}, {"readme.txt", "t"}},
                QString(kCloudOrigin));
    }
    const QString folder = downloads() + "/Footage";
    const QStringList expected = {folder + "/clip1.mov", folder + "/clip2.mov", folder + "/clip3.mov",
                                  folder + "/shared.wav", folder + "/shared_1.wav", folder + "/shared_2.wav"};
    ASSERT_TRUE(waitFor([&] { return handOvers().size() >= expected.size(); }, 20000));
    ASSERT_TRUE(waitUntilSettled(expected + QStringList{folder}));
    waitFor([] { return false; }, 300);  // several merger ticks: nothing more may come
    QStringList handed;
    for (const auto& h : handOvers()) {
        handed.append(h.path);
        EXPECT_EQ(h.origin, QString(kCloudOrigin));
    }
    handed.sort();
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    EXPECT_EQ(handed, sortedExpected);  // each file once; the text files and the folder never
    EXPECT_EQ(readFile(folder + "/shared.wav"), "1");
    EXPECT_EQ(readFile(folder + "/shared_2.wav"), "3");
    EXPECT_EQ(QDir(downloads()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"Footage"});
}

TEST_F(DownloadsWatcherTest, TwoOfThreePartsMergeAfterTheIdleTime) {
    makeWatcher();
    const QString stamp = "20240618T091234Z";
    const QString first = dropZip(QString("Shoot-%1-3-001.zip").arg(stamp), {{"a.mov", "a"}}, QString(kCloudOrigin));
    ASSERT_TRUE(waitFor([&] { return m_watcher->isKnown(first); }));  // registered with the merger
    dropZip(QString("Shoot-%1-3-003.zip").arg(stamp), {{"c.mov", "c"}}, QString("https://dropbox.com/other"));
    const QString folder = downloads() + "/Shoot";
    ASSERT_TRUE(waitForHandOver(folder + "/a.mov", 20000));
    ASSERT_TRUE(waitForHandOver(folder + "/c.mov", 20000));
    waitFor([] { return false; }, 300);  // the group is gone: no second merge
    EXPECT_EQ(handOvers().size(), 2);
    for (const auto& h : handOvers()) EXPECT_EQ(h.origin, QString(kCloudOrigin));  // the group keeps the first origin
}

// The parts of a merged group, or a part whose file left, no longer block a download of that name.
TEST_F(DownloadsWatcherTest, CloudPartsDownloadedAgainAreTakenAgain) {
    makeWatcher();
    const QString stamp = "20240618T091234Z";
    const auto endsWith = [this](const QString& name) {
        return std::any_of(m_handOvers.cbegin(), m_handOvers.cend(),
                           [&](const HandOver& h) { return h.path.endsWith("/" + name); });
    };
    const auto handedOver = [&](const QString& name) {
        QMutexLocker lock(&m_lock);
        return endsWith(name);
    };
    for (const QStringList& round : {QStringList{"a.mov", "b.mov"}, QStringList{"c.mov", "d.mov"}}) {
        SCOPED_TRACE(round.join(",").toStdString());
        for (int n = 1; n <= 2; ++n) {
            dropZip(QString("Clips-%1-2-00%2.zip").arg(stamp).arg(n), {{round.at(n - 1), "c"}},
                    QString(kCloudOrigin));
        }
        ASSERT_TRUE(waitFor([&] { return handedOver(round.at(0)) && handedOver(round.at(1)); }, 20000));
    }

    // A part that leaves before its group is complete is forgotten like any other download.
    const QString lone = dropZip(QString("Lone-%1-2-001.zip").arg(stamp), {{"e.mov", "e"}}, QString(kCloudOrigin));
    ASSERT_TRUE(waitFor([&] { return m_watcher->isKnown(lone); }));
    ASSERT_TRUE(QFile::remove(lone));
    EXPECT_TRUE(waitFor([&] { return !m_watcher->isKnown(lone) && !m_watcher->isProcessing(lone); }));
}

// A part waiting for its group is followed as a file, not a name: renamed or moved within
// Downloads, it is still merged with its group and never taken for an archive of its own.
TEST_F(DownloadsWatcherTest, ACloudPartRenamedWhileItWaitsIsStillMerged) {
    // The group waits as long as it does in the program, so only its last part starts the merge.
    CloudZipMerger::Options waiting;
    waiting.checkIntervalMs = 50;
    m_merger = std::make_unique<CloudZipMerger>(waiting);
    makeWatcher();
    const QString stamp = "20240618T091234Z";
    const QString first = dropZip(QString("Clips-%1-2-001.zip").arg(stamp), {{"a.mov", "a"}}, QString(kCloudOrigin));
    ASSERT_TRUE(waitFor([&] { return m_watcher->isKnown(first); }));
    QDir().mkpath(downloads() + "/Parts");
    const QString renamed = downloads() + "/Parts/first part.zip";
    ASSERT_TRUE(QFile::rename(first, renamed));
    ASSERT_TRUE(waitFor([&] { return m_watcher->isKnown(renamed); }));

    dropZip(QString("Clips-%1-2-002.zip").arg(stamp), {{"b.mov", "b"}}, QString(kCloudOrigin));
    ASSERT_TRUE(waitFor([&] { return handOvers().size() >= 2; }, 20000));
    waitFor([] { return false; }, 300);  // several merger ticks: nothing more may come
    const auto handed = handOvers();
    ASSERT_EQ(handed.size(), 2);
    // Merged into one folder (named after the group: its first part's name no longer says it),
    // not extracted as an archive of the new name.
    EXPECT_EQ(QFileInfo(handed[0].path).path(), QFileInfo(handed[1].path).path());
    QStringList names{QFileInfo(handed[0].path).fileName(), QFileInfo(handed[1].path).fileName()};
    names.sort();
    EXPECT_EQ(names, (QStringList{"a.mov", "b.mov"}));
    EXPECT_FALSE(QFileInfo::exists(renamed)) << "a merged part is removed";
}

TEST_F(DownloadsWatcherTest, VideoDownloaderFolderHasItsOwnShortRoadAndSurvivesAPause) {
    auto& watcher = makeWatcher();
    const QString tool = m_home.path() + "/4K Downloader";
    QDir().mkpath(tool);
    watcher.startYoutube4KWatcher(tool);
    ASSERT_TRUE(waitFor([&] { return watcher.isWatchingYoutube4K(); }));

    writeFile(tool + "/video.mp4.part", "partial");
    writeFile(tool + "/song.m4a", "song");  // no origin needed here
    ASSERT_TRUE(waitForHandOver(tool + "/song.m4a"));
    EXPECT_EQ(handOverCount(tool + "/video.mp4.part"), 0);

    watcher.stop();  // pause
    EXPECT_FALSE(watcher.isWatching());
    EXPECT_FALSE(watcher.isWatchingYoutube4K());
    watcher.start();  // resume
    EXPECT_TRUE(waitFor([&] { return watcher.isWatchingYoutube4K(); }));
    writeFile(tool + "/archive.zip", "not extracted here");
    ASSERT_TRUE(waitForHandOver(tool + "/archive.zip"));
    for (const auto& h : handOvers()) EXPECT_FALSE(h.origin);

    // A missing folder is not watched, and is said to be so until it can be.
    watcher.startYoutube4KWatcher(m_home.path() + "/missing");
    EXPECT_FALSE(watcher.isWatchingYoutube4K());
    const UnwatchedFolder missing{UnwatchedFolder::Role::videoDownloader, m_home.path() + "/missing", ENOENT};
    EXPECT_TRUE(waitFor([&] { return watcher.unwatchedFolders() == UnwatchedFolders{missing}; }));
    EXPECT_FALSE(watcher.isWatchingYoutube4K());
}

TEST_F(DownloadsWatcherTest, CustomFolderMovesTheStreamButArchivesStillGoToTheUsersDownloads) {
    auto& watcher = makeWatcher();
    const QString custom = m_home.path() + "/Custom";
    QDir().mkpath(custom);
    Config config = Config::defaultValue();
    config.customDownloadsFolder = custom;
    watcher.loadCustomFolderIfNeeded(config);
    EXPECT_EQ(watcher.downloadsFolder(), custom);
    ASSERT_TRUE(waitFor([&] { return watcher.isWatching(); }));

    const QString staged = writeZip(staging() + "/Kit.zip", {{"a.wav", "a"}});
    ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, kStockOrigin);
    ASSERT_TRUE(QFile::rename(staged, custom + "/Kit.zip"));
    ASSERT_TRUE(waitForHandOver(downloads() + "/Kit"));
    EXPECT_EQ(readFile(downloads() + "/Kit/a.wav"), "a");
    EXPECT_FALSE(QFileInfo::exists(custom + "/Kit"));
}
