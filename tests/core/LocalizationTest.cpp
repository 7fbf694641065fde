/*
 * Checks how interface texts are chosen and filled in: the language from the stored preference
 * list, the lookup that falls back to English and then to the key, placeholders, plural forms and
 * relative dates. Some tests write small tables of their own to a temporary folder, so their
 * expectations stand alone. The others read the tables in the application's resources and fail
 * when a translation there lacks a key or names a folder differently.
 */
#include "core/Localization.h"
#include "core/JsonValues.h"
#include "platform/Paths.h"

#include "support/TempHome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrune;
using kestrune::test::readFile;
using kestrune::test::writeFile;

TEST(Localization, LanguageComesFromAppleLanguages) {
    test::TempHome home;
    UserDefaults defaults = UserDefaults::standard();
    struct Case {
        QStringList stored;
        const char* language;
    } cases[] = {
        {{"nl"}, "nl"}, {{"de-DE"}, "de"}, {{"fr_CA", "en"}, "fr"}, {{"pt", "es"}, "es"}, {{"ES"}, "es"},
    };
    for (const Case& c : cases) {
        defaults.set(Localization::kLanguagesKey, c.stored);
        // The region is cut off after "-" or "_", case does not matter, and entries without a
        // table are passed over: {"pt", "es"} gives "es".
        EXPECT_EQ(Localization::preferredLanguage(defaults), c.language) << c.stored.join(',').toStdString();
    }
    defaults.set(Localization::kLanguagesKey, QStringList{"pt"});
    // With no usable entry the test leaves open which language is taken, only that it is a
    // supported one.
    EXPECT_TRUE(Localization::supportedLanguages().contains(Localization::preferredLanguage(defaults)));
}

TEST(Localization, FallsBackToEnglishThenToTheKey) {
    const QTemporaryDir folder;
    writeFile(folder.path() + "/en.json", R"({"a.title": "Title", "a.only_en": "English only", "a.count %lld": "%lld files"})");
    // Lacks a.only_en, and a.bad is a number, to try both ways of having no usable text.
    writeFile(folder.path() + "/de.json", R"({"a.title": "Titel", "a.count %lld": "%lld Dateien", "a.bad": 3})");

    const Localization german(folder.path(), "de");
    EXPECT_EQ(german.text("a.title"), "Titel");
    EXPECT_EQ(german.text("a.only_en"), "English only");
    // A value that is not a string counts as missing. English has no a.bad either, so the key
    // itself comes back.
    EXPECT_EQ(german.text("a.bad"), "a.bad");
    EXPECT_EQ(german.text("missing.key"), "missing.key");
    // number() has already grouped the digits the German way, so format() gets text even for %lld.
    EXPECT_EQ(german.format("a.count %lld", {german.number(1200)}), "1.200 Dateien");

    const Localization unknown(folder.path(), "pt");
    // Without a pt.json the table calls itself English, rather than "pt" with borrowed texts.
    EXPECT_EQ(unknown.language(), "en");
    EXPECT_EQ(unknown.text("a.title"), "Title");
}

TEST(Localization, FormatsPlaceholdersInOrderOrByPosition) {
    const QTemporaryDir folder;
    writeFile(folder.path() + "/en.json",
              R"({"sizes": "%@ • %@ free", "swapped": "%2$@ before %1$@", "percent": "100%% of %d", "short": "%@ and %@"})");
    const Localization english(folder.path(), "en");
    EXPECT_EQ(english.format("sizes", {"64 GB", "12 GB"}), "64 GB • 12 GB free");
    // "%2$@" takes the second argument wherever it stands, so a translation can change the word
    // order.
    EXPECT_EQ(english.format("swapped", {"one", "two"}), "two before one");
    // "%%" prints one percent sign and uses up no argument, so "7" is left for %d.
    EXPECT_EQ(english.format("percent", {"7"}), "100% of 7");
    // A placeholder with no argument left becomes empty text.
    EXPECT_EQ(english.format("short", {"only"}), "only and ");
    EXPECT_EQ(english.format("no.such %@", {"x"}), "no.such x") << "a missing key is its own format";
}

TEST(Localization, CountedTextsTakeTheLanguagesPluralForm) {
    const QTemporaryDir folder;
    writeFile(folder.path() + "/en.json",
              R"({"n.items.one": "%lld item", "n.items.other": "%lld items", "n.in.one": "%lld file in %@",
                  "n.in.other": "%lld files in %@", "n.plain": "%lld things"})");
    // Has neither n.in nor n.plain, so the n.in case has to borrow the English forms.
    writeFile(folder.path() + "/fr.json", R"({"n.items.one": "%lld élément", "n.items.other": "%lld éléments"})");
    const Localization english(folder.path(), "en");
    const Localization french(folder.path(), "fr");
    const struct {
        const Localization& table;
        const char* key;
        qint64 count;
        const char* text;
    } cases[] = {
        {english, "n.items", 1, "1 item"},        {english, "n.items", 0, "0 items"},
        {english, "n.items", 2, "2 items"},       {english, "n.items", 1500, "1,500 items"},
        {french, "n.items", 0, "0 élément"},      {french, "n.items", 1, "1 élément"},
        {french, "n.items", 2, "2 éléments"},     {english, "n.plain", 1, "1 things"},
        {french, "n.in", 1, "1 file in Alpha"},
    };
    // The count fills the first placeholder and the given arguments follow: "%lld file in %@" with
    // 1 and "Alpha" gives "1 file in Alpha". Texts without a second placeholder leave "Alpha" out.
    // Zero takes ".other" in English but ".one" in French. n.plain has no forms at all, so the
    // bare key serves for any count, hence "1 things".
    for (const auto& c : cases)
        EXPECT_EQ(c.table.plural(c.key, c.count, {"Alpha"}), QString::fromUtf8(c.text)) << c.key << " " << c.count;
}

TEST(Localization, EveryTableHoldsEveryEnglishKey) {
    const QString folder = Paths::resources() + "/" + Localization::kStringsFolder;
    const Json english = parseJson(readFile(folder + "/en.json"));
    ASSERT_TRUE(english.is_object());
    // An empty English table would let the loops below pass without checking anything.
    ASSERT_FALSE(english.empty());
    for (const QString& language : Localization::supportedLanguages()) {
        const Json table = parseJson(readFile(folder + "/" + language + ".json"));
        ASSERT_TRUE(table.is_object()) << language.toStdString();
        // Goes one way only: a key that a translation has and English lacks is not noticed.
        for (auto it = english.begin(); it != english.end(); ++it) {
            // contains() has to come first, because operator[] on a const Json must not be given a
            // missing key.
            ASSERT_TRUE(table.contains(it.key()) && table[it.key()].is_string())
                << language.toStdString() << " lacks " << it.key();
        }
    }
}

// Each language names the Downloads folder one way: the name its settings give the folder is the
// one every text about that folder uses, on one screen or another.
TEST(Localization, EachLanguageNamesTheDownloadsFolderOneWay) {
    const QString folder = Paths::resources() + "/" + Localization::kStringsFolder;
    const char* const naming[] = {"settings.downloads_folder_path", "settings.default_downloads", "watch.do.choose_other",
                                  "watch.title.downloads", "menu.waitingForLastRun", "menu.cannotLockFolders",
                                  "menu.waitingForOtherRun"};
    for (const QString& language : Localization::supportedLanguages()) {
        const Localization table(folder, language);
        const QString name = table.text("settings.downloads_folder");
        for (const char* key : naming) {
            // Case is ignored because the name can open a label or stand within a sentence. The
            // name must appear unbroken, so an inflected form that changes its letters fails.
            EXPECT_TRUE(table.text(key).contains(name, Qt::CaseInsensitive))
                << language.toStdString() << " " << key << " does not call it " << name.toStdString() << ": "
                << table.text(key).toStdString();
        }
    }
}

TEST(Localization, RelativeDatesTakeTheLargestWholeUnit) {
    const Localization english(Paths::resources() + "/" + Localization::kStringsFolder, "en");
    const double now = 1'700'000'000;
    const struct {
        double offset;
        const char* text;
    } cases[] = {
        {-0.4, "now"},          {-30, "30 sec. ago"},   {-300, "5 min. ago"},      {-299.9, "4 min. ago"},
        {-7200, "2 hr. ago"},   {-86400, "1 day ago"},  {-3 * 86400, "3 days ago"}, {-15 * 86400, "2 wk. ago"},
        {-65 * 86400, "2 mo. ago"}, {-800 * 86400, "2 yr. ago"}, {120, "in 2 min."},
    };
    // Units are rounded down: 299.9 seconds are 4 whole minutes and only 300 make 5, 15 days are 2
    // weeks, 800 days are 2 years. Less than a second is "now", and a time ahead reads "in 2
    // min.".
    for (const auto& c : cases) EXPECT_EQ(english.relativeDate(now + c.offset, now), c.text) << c.offset;
    const Localization dutch(Paths::resources() + "/" + Localization::kStringsFolder, "nl");
    EXPECT_EQ(dutch.relativeDate(now - 300, now), "5 min. geleden");
}
