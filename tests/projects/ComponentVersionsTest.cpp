/*
 * Checks how component versions are compared and how they are read from files. isNewer compares
 * dotted versions number by number, and two readers take the version text from a panel's XML
 * manifest and from a browser extension's JSON manifest. A file that is missing or holds no usable
 * version gives an empty result.
 */
#include "projects/ComponentVersions.h"
#include "support/TempHome.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestrune;
using kestrune::test::writeFile;

namespace {

struct Comparison {
    const char* version;
    const char* than;
    bool newer;
};

}  // namespace

TEST(ComponentVersions, ComparesDottedVersionsPieceByPiece) {
    // Pieces that are not whole numbers are dropped, not counted as 0: 1.x.5 becomes 1.5 and so is
    // newer than 1.4. The same happens to empty pieces, to a piece with a space and to a number
    // too large to hold. Missing pieces at the end count as 0, so 1.2 equals 1.2.0, and equal
    // versions are not newer. Signs are read, which puts 1.-1 below 1.
    const Comparison cases[] = {
        {"1.10", "1.9", true},      {"1.9", "1.10", false},    {"1.2.1", "1.2", true},
        {"1.2", "1.2.0", false},    {"1.2.0", "1.2", false},   {"2.1", "2.1.0", false},
        {"2.1.0", "2.1", false},    {"2.0-beta", "2.0", false}, {"2.0", "2.0-beta", false},
        {"1.x.5", "1.4", true},     {"abc", "0", false},       {"", "", false},
        {"+3", "2", true},          {"+3", "3", false},        {"1.-1", "1", false},
        {"1", "1.-1", true},        {"1..2", "1.2", false},    {".1.", "1", false},
        {"2", "1.99.99", true},     {"0.0.1", "", true},       {"99999999999999999999", "1", false},
        {"1. 2", "1.1", false},     {"3.0", "2.0", true},
    };
    for (const Comparison& c : cases) {
        EXPECT_EQ(ComponentVersions::isNewer(QString::fromUtf8(c.version), QString::fromUtf8(c.than)), c.newer)
            << '"' << c.version << "\" newer than \"" << c.than << '"';
    }
}

TEST(ComponentVersions, ReadsThePanelManifestAttribute) {
    QTemporaryDir dir;
    const QString path = dir.filePath("manifest.xml");
    struct Case {
        QByteArray content;
        std::optional<QString> version;
    };
    // The first sample is never closed and the second has two roots, so the reader must not insist
    // on well-formed XML. It wants double quotes and a value that is not empty, and bytes that are
    // not UTF-8 rule out the file even after a good attribute.
    const Case cases[] = {
        {R"(<ExtensionManifest Version="7.0" ExtensionBundleId="com.kestrune.bridge" ExtensionBundleVersion="1.4.2">)",
         "1.4.2"},
        {R"(<a ExtensionBundleVersion="2.0"/><b ExtensionBundleVersion="3.0"/>)", "2.0"},  // the first one
        {R"(<a ExtensionBundleVersion=" 2.0 "/>)", " 2.0 "},                              // verbatim
        {R"(<a ExtensionBundleVersion='2.0'/>)", std::nullopt},
        {R"(<a ExtensionBundleVersion=""/>)", std::nullopt},
        {"<a ExtensionBundleVersion=\"2.0\"/>\xff\xfe", std::nullopt},  // not UTF-8
        {"<a/>", std::nullopt},
    };
    for (const Case& c : cases) {
        writeFile(path, c.content);
        EXPECT_EQ(ComponentVersions::panelManifestVersion(path), c.version) << c.content.toStdString();
    }
    EXPECT_EQ(ComponentVersions::panelManifestVersion(dir.filePath("missing.xml")), std::nullopt);
}

TEST(ComponentVersions, ReadsTheBrowserExtensionManifestVersion) {
    QTemporaryDir dir;
    const QString path = dir.filePath("manifest.json");
    struct Case {
        QByteArray content;
        std::optional<QString> version;
    };
    // The version has to be a string in an object at the top level; the number 3 is not turned
    // into text. Unlike the XML samples, JSON cut off before its closing brace is refused,
    // although the version is already readable.
    const Case cases[] = {
        {R"({"manifest_version": 3, "version": "1.2.0"})", "1.2.0"},
        {R"({"version": 3})", std::nullopt},
        {R"({"version": null})", std::nullopt},
        {R"({"name": "x"})", std::nullopt},
        {R"(["1.0"])", std::nullopt},
        {R"({"version": "1.0")", std::nullopt},
    };
    for (const Case& c : cases) {
        writeFile(path, c.content);
        EXPECT_EQ(ComponentVersions::browserExtensionManifestVersion(path), c.version) << c.content.toStdString();
    }
    EXPECT_EQ(ComponentVersions::browserExtensionManifestVersion(dir.filePath("missing.json")), std::nullopt);
}
