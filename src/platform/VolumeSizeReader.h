#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kestrune {

struct VolumeSizes {
    qint64 total = 0;
    qint64 free = 0;
    bool operator==(const VolumeSizes&) const = default;
};

// Asks mounted file systems for their sizes away from the caller's thread. A lost network share or
// a FUSE file system whose helper died can block statvfs for good, so each mount point is asked on
// a thread of its own that nobody waits for; while one ask is unanswered, the same mount point is
// not asked again, and an ask unanswered after the bound is given up (its thread may stay blocked
// until the kernel lets it go; a late answer is still taken). Main thread.
class VolumeSizeReader : public QObject {
    Q_OBJECT
public:
    static constexpr int kBoundMs = 3000;
    // Answers the sizes of the file system mounted at the path, or nothing; may block.
    using Reader = std::function<std::optional<VolumeSizes>(const QString& mountPoint)>;

    // An empty reader asks statvfs.
    explicit VolumeSizeReader(Reader reader = {}, int boundMs = kBoundMs, QObject* parent = nullptr);
    ~VolumeSizeReader() override;

    static std::optional<VolumeSizes> statvfsSizes(const QString& mountPoint);

    // Asks each mount point that has no ask under way.
    void request(const QStringList& mountPoints);
    // The sizes last read for the mount point; none once it failed to answer within the bound.
    std::optional<VolumeSizes> known(const QString& mountPoint) const;
    bool isAsking(const QString& mountPoint) const { return m_asking.contains(mountPoint); }

signals:
    // What known() says for the mount point changed.
    void sizesChanged(const QString& mountPoint);

private:
    struct Channel;
    void answered(const QString& mountPoint, const std::optional<VolumeSizes>& sizes);

    Reader m_reader;
    int m_boundMs;
    std::shared_ptr<Channel> m_channel;
    QHash<QString, VolumeSizes> m_known;
    QHash<QString, quint64> m_asking;  // mount point -> number of the ask under way
    quint64 m_asks = 0;
};

}  // namespace kestrune
