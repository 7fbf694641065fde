#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kestrune::test {

// A folder on a FUSE file system that refuses hard links and the flags of renameat2, as FAT and
// exFAT drives do through FUSE. Mounted for the object's lifetime; where FUSE cannot be mounted,
// unavailable() says why and path() is empty.
class NoLinkMount {
public:
    NoLinkMount();
    ~NoLinkMount();
    NoLinkMount(const NoLinkMount&) = delete;
    NoLinkMount& operator=(const NoLinkMount&) = delete;

    QString path() const { return m_mounted ? m_dir.path() + "/mount" : QString(); }
    QString unavailable() const { return m_reason; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    bool m_mounted = false;
    QString m_reason;
};

}  // namespace kestrune::test
