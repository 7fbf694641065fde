#pragma once

#include <QString>

#include <optional>

namespace kestrune {

// Versions of the companion components the program carries: the editor panel's manifest, the
// browser extension's manifest, and how two dotted versions compare.
class ComponentVersions {
public:
    static constexpr char kPanelManifest[] = "CSXS/manifest.xml";
    static constexpr char kBrowserExtensionManifest[] = "manifest.json";

    // The first ExtensionBundleVersion="..." of the file, verbatim; nothing when the file cannot be
    // read, is not UTF-8 or has no such attribute in double quotes.
    static std::optional<QString> panelManifestVersion(const QString& manifestFile);

    // The "version" member of a JSON object file when it is a string.
    static std::optional<QString> browserExtensionManifestVersion(const QString& manifestFile);

    // Pieces between dots that read as whole signed 64-bit integers are compared in order, a
    // missing piece counting as 0; other pieces are skipped ("1.2-beta" is 1, "1.x.5" is 1.5).
    static bool isNewer(const QString& version, const QString& than);
};

}  // namespace kestrune
