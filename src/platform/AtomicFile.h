#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace kestrune {

enum class AtomicFileError { cannotCreateTemporary, writeFailed, renameFailed };

// Writes and keeps aside the program's bookkeeping files. A crash or a full disk never leaves a
// truncated file: the bytes go to a temporary file in the same folder, are flushed, then renamed.
class AtomicFile {
public:
    // errorCode, when given, receives the errno of a failure.
    static std::optional<AtomicFileError> write(const QString& path, const QByteArray& bytes, int* errorCode = nullptr);

    // Like write, but never replaces: an existing file at path fails with renameFailed and EEXIST.
    static std::optional<AtomicFileError> writeNew(const QString& path, const QByteArray& bytes, int* errorCode = nullptr);

    // Moves a file that could not be read or decoded to "<name>.unreadable-<UTC yyyyMMdd-HHmmss>"
    // (with "-1", "-2"... when that name is taken), so the next save does not destroy it.
    // Returns the new path, or nothing when there was no file or the move failed.
    static std::optional<QString> keepAside(const QString& path);

    // Removes the temporary files of writes that were cut off (".<name>.tmp-XXXXXX") directly in
    // `folder`. Only for folders no other running writer uses; returns how many were removed.
    static int removeStaleTemporaries(const QString& folder);

    // "<folder>/.<name><suffix>" for a temporary beside `target`, the name cut before its extension
    // (never inside a character) so that the temporary's name fits where the target's does.
    static QByteArray hiddenName(const QString& target, const QByteArray& suffix);

    // Writes all of `bytes` to an open file: 0, or the errno of the failure (the test hook below
    // counts these bytes too).
    static int writeBytes(int fd, const QByteArray& bytes);

    // Test hook: makes the next writes fail after writing this many bytes (negative = off).
    static void setFailAfterBytesForTesting(qint64 bytes);
};

}  // namespace kestrune
