#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

struct stat;

namespace kestrune {

// What a copy read of its source, so that the source is removed only while it still is what was
// copied: it is first claimed by a rename to a hidden name beside it (so nothing put under its
// name meanwhile, a downloader's rename over it, is touched), then compared entry by entry with
// what was read (device, inode, size and modification time; a folder's entries by their paths),
// and removed only when all agree. Anything else is put back under its name. Where the numbers or
// times do not last, what was read is judged by what does: on a disk whose renames remake what
// they move (fusefat, which also gives a renamed file the time of the rename), and on a disk that
// numbers its items anew when it is mounted again (FUSE disks: FAT, exFAT, NTFS), a folder by what
// it holds and a file by its size and its content. A copy reads every file's content into a
// digest as it copies it, so that what stands under the copy's name is judged by what it holds.
class CopiedSource {
public:
    explicit CopiedSource(QString source);

    // An entry as it was read: its path below the source (empty for the source itself), and, for
    // a file a copy read, the SHA-256 of the bytes copied, in hex (Sha256).
    void note(const QByteArray& relative, const struct stat& info, const QByteArray& digest = {});
    // Whether a file's content was read (a copy); not so where one rename moved the item itself.
    bool readContent() const;

    // 0: removed. ESTALE: it changed since it was read, and stays (put back under its name, or
    // claimed for a sweep to put back). ENOENT: it was gone already. Another errno: it could not be
    // claimed, and stays where it is.
    // `mountedSince`: read by an earlier run, so its disk may have been mounted again since.
    int remove(bool mountedSince = false) const;
    // The same for a claim of the source that stands already (made by a run that was cut off).
    int removeClaimed(const QByteArray& claim) const;

    // Whether what stands at `copy` holds what was read: of its kind, a file of its size with the
    // content read, a folder whose entries at any depth are those read (their files' contents
    // included, whatever names the copy's disk gave them). Where no content was read (the item was
    // renamed, its disk numbered it anew), of its kind and size, with as many entries.
    bool matchesCopy(const QString& copy) const;

    const QString& source() const { return m_source; }
    // The source and what was read of it, so that another run can remove it ("source", "read").
    QJsonObject toJson() const;
    static std::optional<CopiedSource> fromJson(const QJsonObject& json);

    // Test hooks: run between the copy and the removal, with the source's path, and once the source
    // is claimed, with the claim's (empty: none).
    static void setBeforeRemovalForTesting(std::function<void(const QString& source)> hook);
    static void setAfterClaimForTesting(std::function<void(const QByteArray& claim)> hook);

private:
    struct Identity {
        std::uint64_t device = 0, inode = 0;
        std::int64_t size = 0, seconds = 0, nanoseconds = 0;
        unsigned type = 0;
        QByteArray digest;  // hex; empty when the content was not read
        bool sameItem(const Identity& other) const {
            return device == other.device && inode == other.inode && size == other.size && seconds == other.seconds &&
                   nanoseconds == other.nanoseconds && type == other.type;
        }
    };
    static Identity identityOf(const struct stat& info);
    // `mountedSince`: its disk may have been mounted again since it was read (a claim an earlier
    // run or an away disk left), where FAT and exFAT give its numbers to other items.
    bool stillCopied(const QByteArray& claim, bool mountedSince) const;
    // Removes the held claim when it still is what was copied, else puts it back.
    int settle(const QByteArray& claim, bool mountedSince) const;

    QString m_source;
    QHash<QByteArray, Identity> m_read;
};

}  // namespace kestrune
