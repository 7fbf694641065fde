#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QTemporaryDir;

namespace kestrune {

// One entry of a zip archive as zipinfo lists it.
struct ZipEntryInfo {
    QString name;       // as stored: may be absolute or climb with ".."
    qint64 size = 0;    // uncompressed bytes, as the archive declares them
    bool isLink = false;
    bool isFolder = false;
};

// The system's zip tools (unzip, zipinfo), shared by extraction and classification.
class ZipTool {
public:
    static constexpr const char* kUnzipProgram = "/usr/bin/unzip";
    static constexpr const char* kZipinfoProgram = "/usr/bin/zipinfo";
    static constexpr int kListingTimeoutMs = 30'000;

    // A path that unzip and zipinfo take literally. Both read "*", "?", "[" and "]" in an archive
    // name as a pattern, so "Beats [1].zip" would open "Beats 1.zip"; such a name is reached through
    // a plain-named link in a private temporary folder, which lasts as long as this object.
    class LiteralName {
    public:
        explicit LiteralName(const QString& archive);
        ~LiteralName();
        LiteralName(const LiteralName&) = delete;
        LiteralName& operator=(const LiteralName&) = delete;

        bool isValid() const { return !m_path.isEmpty(); }
        const QString& path() const { return m_path; }

    private:
        std::unique_ptr<QTemporaryDir> m_folder;
        QString m_path;
    };

    static bool hasPatternCharacters(const QString& path);

    // The archive's entries from zipinfo; nothing when the tool fails, runs out of time, or its
    // listing cannot be read completely.
    static std::optional<QList<ZipEntryInfo>> list(const QString& archive, int timeoutMs = kListingTimeoutMs);
    // zipinfo's default listing; nothing unless every announced entry was read.
    static std::optional<QList<ZipEntryInfo>> parseListing(const QByteArray& listing);
};

}  // namespace kestrune
