#include "DownloadsWatcherFixture.h"

#include "platform/ExtendedAttributes.h"
#include "support/WaitFor.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

using namespace kestrune;
using namespace kestrune::test;

namespace stock_site_intake_test {

// A download as a browser leaves it: its own address and the page it came from.
struct Download {
    const char* name;
    std::optional<QString> own;
    std::optional<QString> page;
    std::optional<QString> entry;  // the stock-list entry that takes it; none: not taken
};

const Download kDownloads[] = {
    // A clip: the download host alone, or beside the page in another language.
    {"waves.mp4", "https://videos.pexels.com/video-files/3571264/3571264-uhd_3840_2160_30fps.mp4", std::nullopt,
     "pexels.com/videos"},
    {"beach.mp4", "https://videos.pexels.com/video-files/1409899/1409899-hd_1920_1080_25fps.mp4",
     "https://www.pexels.com/fr-fr/video/vue-aerienne-1409899/", "pexels.com/videos"},
    // The site's download link, then the page: singular, localised, the section's own list.
    {"aerial.mp4", "https://www.pexels.com/download/video/2499611/", "https://www.pexels.com/video/aerial-view-2499611/",
     "pexels.com/videos"},
    {"plage.mp4", "https://www.pexels.com/download/video/857251/", "https://www.pexels.com/fr-fr/video/plage-857251/",
     "pexels.com/videos"},
    {"city.mp4", "https://www.pexels.com/download/video/3129671/", "https://www.pexels.com/de-de/videos/",
     "pexels.com/videos"},
    // Music and sound effects come from the content host, which names no section: a page that
    // names one decides.
    {"chill-abstract-12099.mp3",
     "https://cdn.pixabay.com/download/audio/2022/05/27/audio_1808fbf07a.mp3?filename=chill-abstract-12099.mp3",
     "https://pixabay.com/fr/music/beats-chill-abstract-12099/", "pixabay.com/music"},
    {"summer-walk-152722.mp3",
     "https://cdn.pixabay.com/download/audio/2023/06/12/audio_6c2e1b0a4f.mp3?filename=summer-walk-152722.mp3",
     "https://pixabay.com/music/summer-walk-152722/", "pixabay.com/music"},
    {"porte-6211.mp3", "https://cdn.pixabay.com/download/audio/2021/08/04/audio_12b0c7443c.mp3?filename=porte-6211.mp3",
     "https://pixabay.com/fr/sound-effects/porte-qui-grince-6211/", "pixabay.com/sound-effects"},
    {"door-knock-6211.mp3",
     "https://cdn.pixabay.com/download/audio/2021/08/04/audio_0625c1539c.mp3?filename=door-knock-6211.mp3",
     "https://pixabay.com/sound-effects/door-knock-6211/", "pixabay.com/sound-effects"},
    // A download the page made itself: its own address is the page's blob.
    {"lofi-study-112191.mp3", "blob:https://pixabay.com/5d1c7e2a-9f40-4b8e-a1d3-6b2f0c9e8a71",
     "https://pixabay.com/es/music/beats-lofi-study-112191/", "pixabay.com/music"},
    {"old-chair.glb", "https://sketchfab-prod-media.s3.amazonaws.com/archives/4f1e2a3b/old-chair.glb",
     "https://sketchfab.com/3d-models/old-chair-4f1e2a3b9c0d4e5f", "sketchfab.com/3d-models"},
    // The site's file host where the browser kept only the site as the page, or no page.
    {"cinematic-115669.mp3",
     "https://cdn.pixabay.com/download/audio/2022/03/15/audio_8cb749d484.mp3?filename=cinematic-115669.mp3",
     std::nullopt, "pixabay.com/music"},
    {"surf-857251.mp4", "https://www.pexels.com/download/video/857251/", "https://www.pexels.com/", "pexels.com/videos"},
    // The same sites outside their listed sections, and look-alike hosts.
    {"lookalike-1.mp3", "https://cdn.pixabay.com.evil.example/download/audio/2022/03/15/audio_1.mp3", std::nullopt,
     std::nullopt},
    {"lookalike-2.mp3", "https://notpixabay.com/download/audio/2022/03/15/audio_2.mp3", "https://notpixabay.com/",
     std::nullopt},
    {"sunset.jpeg", "https://images.pexels.com/photos/2014422/pexels-photo-2014422.jpeg",
     "https://www.pexels.com/fr-fr/photo/coucher-de-soleil-2014422/", std::nullopt},
    {"sunset2.jpeg", "https://images.pexels.com/photos/2014423/pexels-photo-2014423.jpeg",
     "https://www.pexels.com/photo/sunset-2014423/", std::nullopt},
    {"sea_1280.jpg", "https://cdn.pixabay.com/photo/2024/01/01/12/00/sea-8481234_1280.jpg",
     "https://pixabay.com/fr/photos/mer-8481234/", std::nullopt},
    {"river.mp4", "https://cdn.pixabay.com/video/2023/10/01/183100-870234_large.mp4",
     "https://pixabay.com/fr/videos/riviere-183100/", std::nullopt},
    {"chairs.glb", "https://sketchfab-prod-media.s3.amazonaws.com/archives/9a8b/chairs.glb",
     "https://sketchfab.com/someartist/collections/chairs", std::nullopt},
    {"fake.mp4", "https://videos.pexels.com.example.net/video-files/1/1.mp4",
     "https://www.pexels.com.example.net/fr-fr/video/1/", std::nullopt},
    {"elsewhere.mp4", "https://cdn.stockclips.example/1.mp4", "https://stockclips.example/fr/videos/1", std::nullopt},
    // Blacklisted: by the download's own address, or by the page it came from.
    {"listed.mp4", "https://static.vecteezy.com/system/resources/previews/1/clip.mp4",
     "https://www.vecteezy.com/video/1-clip", std::nullopt},
    {"banned-page.mp3", "https://cdn.pixabay.com/download/audio/2022/01/01/audio_ab.mp3?filename=banned-page.mp3",
     "https://pixabay.com/de/music/ambient-42/", std::nullopt},
};

}  // namespace stock_site_intake_test

using namespace stock_site_intake_test;

class StockSiteIntakeTest : public DownloadsWatcherFixture {
protected:
    // Writes the file outside the watched folder with its addresses, then moves it in.
    QString drop(const Download& download) {
        const QString staged = writeFile(staging() + "/" + download.name, download.name);
        if (download.own) EXPECT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kOriginUrl, download.own->toUtf8()), 0);
        if (download.page)
            EXPECT_EQ(ExtendedAttributes::write(staged, ExtendedAttributes::kReferrerUrl, download.page->toUtf8()), 0);
        const QString target = downloads() + "/" + download.name;
        EXPECT_TRUE(QFile::rename(staged, target));
        return target;
    }
};

// With no editor running, a download from a section of the stock list is taken whichever of the
// site's addresses the browser recorded; the same sites' other sections and the blacklist are not.
TEST_F(StockSiteIntakeTest, SectionEntriesTakeTheSitesOwnAddresses) {
    Config config = Config::defaultValue();
    config.blacklistedWebsites = {"vecteezy.com", "pixabay.com/de/"};
    ASSERT_TRUE(config.stockWebsites.contains("vecteezy.com"));
    makeWatcher(config);

    // Every section entry of the list has a download it takes.
    for (const QString& entry : Config::builtInStockWebsites()) {
        if (!entry.contains(u'/')) continue;
        EXPECT_TRUE(std::any_of(std::begin(kDownloads), std::end(kDownloads), [&](const Download& d) { return d.entry == entry; }))
            << entry.toStdString();
    }

    QStringList paths;
    for (const Download& download : kDownloads) paths.append(drop(download));
    QStringList expectedSites;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (!kDownloads[i].entry) continue;
        expectedSites.append(*kDownloads[i].entry);
        EXPECT_TRUE(waitForHandOver(paths[i])) << kDownloads[i].name;
    }
    ASSERT_TRUE(waitUntilSettled(paths));

    const auto handed = handOvers();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const Download& download = kDownloads[i];
        SCOPED_TRACE(download.name);
        const auto it = std::find_if(handed.cbegin(), handed.cend(), [&](const HandOver& h) { return h.path == paths[i]; });
        if (!download.entry) {
            EXPECT_EQ(it, handed.cend());
            EXPECT_FALSE(m_watcher->isKnown(paths[i]));
            continue;
        }
        EXPECT_EQ(handOverCount(paths[i]), 1);
        ASSERT_NE(it, handed.cend());
        // Handed over with the download's own address (a blob's without its "blob:").
        const QString own = *download.own;
        EXPECT_EQ(it->origin, own.startsWith("blob:") ? own.mid(5) : own);
    }
    // The analytics event names the section that took each one.
    QMutexLocker lock(&m_lock);
    QStringList sites = m_stockSites;  // checks run in parallel: any order
    sites.sort();
    expectedSites.sort();
    EXPECT_EQ(sites, expectedSites);
}

namespace stock_site_intake_test {

// A section entry of the built-in list, with a file its site serves from its own file host, under
// an address that names no section, and the site's bare address, all a browser may keep of the page.
struct FileHostRow {
    const char* entry;
    const char* site;        // the page as the usual referrer policy sends it across hosts
    const char* fileHost;    // the file's own address; "%1" stands for the file's name
    const char* takenName;   // a file of a kind the section holds
    const char* otherName;   // a file of another kind, served from the same host
};

const FileHostRow kFileHosts[] = {
    {"pixabay.com/music", "https://pixabay.com/",
     "https://cdn.pixabay.com/download/audio/2022/03/15/audio_8cb749d484.mp3?filename=%1", "cinematic-115669.mp3",
     "cover-115669.jpg"},
    {"pixabay.com/sound-effects", "https://pixabay.com/",
     "https://cdn.pixabay.com/download/audio/2021/08/04/audio_0625c1539c.mp3?filename=%1", "door-knock-6211.wav",
     "door-knock-6211.mp4"},
    {"pexels.com/videos", "https://www.pexels.com/", "https://www.pexels.com/download/video/2499611/?name=%1",
     "aerial-2499611.mp4", "aerial-2499611.png"},
    {"sketchfab.com/3d-models", "https://sketchfab.com/",
     "https://sketchfab-prod-media.s3.amazonaws.com/archives/4f1e2a3b/%1", "old-chair.glb", "old-chair.mp3"},
};

void PrintTo(const FileHostRow& row, std::ostream* out) { *out << row.entry; }

}  // namespace stock_site_intake_test

class StockFileHostTest : public StockSiteIntakeTest, public ::testing::WithParamInterface<FileHostRow> {};

// With no editor running and only this section of the site on the stock list, a file of a kind the
// section holds is taken from the site's file host when the browser kept the bare site as its page,
// or no page at all. A file of another kind from that host is not, nor one whose page is another
// part of the site or another site, nor one from a host that only looks like the site's.
TEST_P(StockFileHostTest, ASectionTakesItsKindOfFileFromTheSitesFileHost) {
    const FileHostRow& row = GetParam();
    ASSERT_TRUE(Config::builtInStockWebsites().contains(row.entry));
    Config config = Config::defaultValue();
    config.stockWebsites = {row.entry};
    makeWatcher(config);

    const QString taken = QString::fromLatin1(row.takenName);
    const QString other = QString::fromLatin1(row.otherName);
    const QUrl host(QString::fromLatin1(row.fileHost));
    const QString lookalikeHost = host.host() + ".evil.example";
    const QString site = QUrl(QString::fromLatin1(row.site)).host().remove(QRegularExpression("^www\\."));
    const auto from = [&](const QString& hostName, const QString& name) {
        QUrl url(QString::fromLatin1(row.fileHost).arg(name));
        url.setHost(hostName);
        return url.toString();
    };
    const auto own = [&](const QString& name) { return QString::fromLatin1(row.fileHost).arg(name); };
    struct Case {
        QString label;
        QString name;
        std::optional<QString> own;
        std::optional<QString> page;
        bool taken;
    };
    const QList<Case> cases = {
        {"the file host alone", "1-" + taken, own("1-" + taken), std::nullopt, true},
        {"the file host, the bare site as its page", "2-" + taken, own("2-" + taken), QString::fromLatin1(row.site), true},
        {"another kind of file from the file host", "3-" + other, own("3-" + other), QString::fromLatin1(row.site), false},
        {"another kind of file from the file host alone", "4-" + other, own("4-" + other), std::nullopt, false},
        {"a page of another part of the site", "5-" + taken, own("5-" + taken), "https://" + site + "/photos/sunset-8481234/", false},
        {"a page of another site", "6-" + taken, own("6-" + taken), QString("https://www.example.com/"), false},
        {"a host that ends like the file host", "7-" + taken, from(lookalikeHost, "7-" + taken), std::nullopt, false},
        {"a host that begins like the site", "8-" + taken, from("not" + site, "8-" + taken), std::nullopt, false},
    };
    QStringList paths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        const QByteArray name = c.name.toUtf8();
        Download download{name.constData(), c.own, c.page, std::nullopt};
        paths.append(drop(download));
    }
    for (qsizetype i = 0; i < cases.size(); ++i)
        if (cases[i].taken) EXPECT_TRUE(waitForHandOver(paths[i])) << cases[i].label.toStdString();
    ASSERT_TRUE(waitUntilSettled(paths));
    QStringList sites;
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label.toStdString());
        EXPECT_EQ(handOverCount(paths[i]), cases[i].taken ? 1 : 0);
        if (cases[i].taken) sites.append(row.entry);
    }
    QMutexLocker lock(&m_lock);
    EXPECT_EQ(m_stockSites, sites) << "the analytics event names the section";
}

INSTANTIATE_TEST_SUITE_P(Sections, StockFileHostTest, ::testing::ValuesIn(kFileHosts),
                         [](const ::testing::TestParamInfo<FileHostRow>& info) {
                             QString name = QString::fromLatin1(info.param.entry);
                             return name.replace(QRegularExpression("[^A-Za-z0-9]"), "_").toStdString();
                         });
