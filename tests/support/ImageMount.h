#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kestrune::test {

// A small disk image with a real FAT32, exFAT or NTFS file system, made by the system's mkfs and
// mounted through FUSE (fusefat, exfat-fuse over a loop device, ntfs-3g with Windows names, as the
// desktop mounts NTFS) for the object's lifetime, then unmounted with a deadline. Where a tool,
// /dev/fuse or a loop device is missing, unavailable() says why and path() is empty.
class ImageMount {
public:
    enum class Format { fat32, exfat, ntfs };

    explicit ImageMount(Format format);
    ~ImageMount();
    ImageMount(const ImageMount&) = delete;
    ImageMount& operator=(const ImageMount&) = delete;

    QString path() const { return m_mounted ? m_dir.path() + "/mount" : QString(); }
    QString unavailable() const { return m_reason; }
    static QString name(Format format);

private:
    bool run(const QString& program, const QStringList& arguments);

    QTemporaryDir m_dir;
    QString m_loopDevice;
    bool m_mounted = false;
    QString m_reason;
};

}  // namespace kestrune::test
