#include "platform/VolumeSizeReader.h"

#include "platform/ProgramThreads.h"

#include <QFile>
#include <QTimer>

#include <mutex>
#include <sys/statvfs.h>
#include <thread>

namespace kestrune {

// What a reading thread needs to hand its answer back: the reader while it lives.
struct VolumeSizeReader::Channel {
    std::mutex mutex;
    VolumeSizeReader* owner = nullptr;
};

VolumeSizeReader::VolumeSizeReader(Reader reader, int boundMs, QObject* parent)
    : QObject(parent),
      m_reader(reader ? std::move(reader) : Reader(&VolumeSizeReader::statvfsSizes)),
      m_boundMs(boundMs),
      m_channel(std::make_shared<Channel>()) {
    m_channel->owner = this;
}

VolumeSizeReader::~VolumeSizeReader() {
    const std::lock_guard lock(m_channel->mutex);
    m_channel->owner = nullptr;
}

std::optional<VolumeSizes> VolumeSizeReader::statvfsSizes(const QString& mountPoint) {
    struct statvfs stats {};
    if (::statvfs(QFile::encodeName(mountPoint).constData(), &stats) != 0) return std::nullopt;
    return VolumeSizes{qint64(stats.f_blocks) * qint64(stats.f_frsize), qint64(stats.f_bavail) * qint64(stats.f_frsize)};
}

std::optional<VolumeSizes> VolumeSizeReader::known(const QString& mountPoint) const {
    const auto it = m_known.constFind(mountPoint);
    return it == m_known.cend() ? std::nullopt : std::optional<VolumeSizes>(*it);
}

void VolumeSizeReader::request(const QStringList& mountPoints) {
    for (const QString& mountPoint : mountPoints) {
        if (m_asking.contains(mountPoint)) continue;
        const quint64 ask = ++m_asks;
        m_asking.insert(mountPoint, ask);
        ProgramThreads::startDetached([channel = m_channel, reader = m_reader, mountPoint] {
            const std::optional<VolumeSizes> sizes = reader(mountPoint);
            // Held while posting: the reader cannot go away in between, and a reader gone
            // later drops the posted answer with its other events.
            const std::lock_guard lock(channel->mutex);
            if (VolumeSizeReader* owner = channel->owner)
                QMetaObject::invokeMethod(owner, [owner, mountPoint, sizes] { owner->answered(mountPoint, sizes); },
                                          Qt::QueuedConnection);
        });
        QTimer::singleShot(m_boundMs, this, [this, mountPoint, ask] {
            if (m_asking.value(mountPoint) != ask) return;  // answered meanwhile
            // Still asking: not asked again while this ask hangs. Sizes read before the file
            // system stopped answering would mislead.
            if (m_known.remove(mountPoint) > 0) emit sizesChanged(mountPoint);
        });
    }
}

void VolumeSizeReader::answered(const QString& mountPoint, const std::optional<VolumeSizes>& sizes) {
    m_asking.remove(mountPoint);
    const std::optional<VolumeSizes> before = known(mountPoint);
    if (sizes) m_known.insert(mountPoint, *sizes);
    else m_known.remove(mountPoint);
    if (sizes != before) emit sizesChanged(mountPoint);
}

}  // namespace kestrune
