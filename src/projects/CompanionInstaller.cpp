/*
 * Installs a folder by building the whole copy beside the target and putting it in place only once
 * it is complete. Control runs from clearing leftovers through copying and setting modes to
 * replace(), which renames, exchanges or moves aside depending on what exists and what the file
 * system supports. File changes go through the shared Copier, whose errno values become the
 * failure's code. Failures after the staging folder exists remove it before returning.
 */
#include "projects/CompanionInstaller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

namespace kestrune {

namespace fs = std::filesystem;

namespace {

using InstallStatus = Status<InstallFailure>;

InstallStatus failure(InstallFailure::Step step, int code) { return InstallStatus::failure({step, code}); }

// Uses lstat so that a symbolic link with a missing destination still counts as an entry occupying
// the name.
bool entryExists(const QString& path) {
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Staying in the target's own parent keeps both names in one directory, which rename and exchange
// need to work without copying.
QString siblingName(const QString& parent, const QString& name, const char* mark) {
    const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36);
    return parent + QLatin1String("/.") + name + QLatin1String(mark) + suffix;
}

bool cannotSwap(int code) { return code == EINVAL || code == ENOTSUP || code == ENOSYS; }

}  // namespace

CompanionInstaller::CompanionInstaller(std::shared_ptr<Copier> copier)
    : m_copier(copier ? std::move(copier) : std::make_shared<Copier>()) {}

InstallStatus CompanionInstaller::install(const QString& source, const QString& target,
                                          std::optional<mode_t> mode) const {
    // Static, so it covers all instances: removeLeftovers matches by prefix and would otherwise
    // delete the staging folder of another install of the same name still running in this process.
    static QMutex oneAtATime;
    QMutexLocker locker(&oneAtATime);

    const QFileInfo targetInfo(target);
    const QString parent = targetInfo.absolutePath();
    const QString name = targetInfo.fileName();
    if (!QFileInfo(parent).isDir()) {
        if (const int code = m_copier->makeFolders(parent)) return failure(InstallFailure::Step::createParent, code);
    }
    removeLeftovers(parent, name);

    QString staging;
    // Starts as EEXIST to enter the loop. Only a name clash is retried, at most five times;
    // another error ends the loop at once.
    int code = EEXIST;
    for (int attempt = 0; attempt < 5 && code == EEXIST; ++attempt) {
        staging = siblingName(parent, name, kStagingMark);
        code = m_copier->makeFolder(staging);
    }
    if (code) return failure(InstallFailure::Step::copy, code);

    code = m_copier->copyContents(source, staging);
    // copyContents sets the modes of what lies inside, not of the staging folder itself, which
    // makeFolder created with 0755. If the source's mode cannot be read, that one stays.
    if (code == 0 && !mode) {
        struct stat info;
        if (::stat(QFile::encodeName(source).constData(), &info) == 0)
            code = m_copier->setMode(staging, info.st_mode & 07777);
    }
    if (code) {
        m_copier->removeTree(staging);
        return failure(InstallFailure::Step::copy, code);
    }
    if (mode) applyMode(staging, *mode);
    return replace(staging, target);
}

// The mark is part of the prefix, so for "panel" the entry ".panel.install-x" goes while
// ".panel2.install-x" stays.
void CompanionInstaller::removeLeftovers(const QString& parent, const QString& name) const {
    const QString staging = u'.' + name + QLatin1String(kStagingMark);
    const QString aside = u'.' + name + QLatin1String(kAsideMark);
    const QStringList entries =
        QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.startsWith(staging) || entry.startsWith(aside)) m_copier->removeTree(parent + u'/' + entry);
    }
}

void CompanionInstaller::applyMode(const QString& folder, mode_t mode) const {
    std::error_code error;
    // Each folder gets its mode before the iterator enters it, so for an ordinary user a mode
    // without owner read and search permission ends the walk there.
    for (fs::recursive_directory_iterator it(QFile::encodeName(folder).toStdString(), error), end;
         !error && it != end; it.increment(error)) {
        if (it->is_symlink(error)) continue;  // chmod would change what the link points to
        if (m_copier->setMode(QFile::decodeName(QByteArray::fromStdString(it->path().native())), mode)) return;
    }
    if (!error) m_copier->setMode(folder, mode);
}

InstallStatus CompanionInstaller::replace(const QString& staging, const QString& target) const {
    if (!entryExists(target)) {
        if (const int code = m_copier->rename(staging, target)) {
            m_copier->removeTree(staging);
            return failure(InstallFailure::Step::replace, code);
        }
        return Done{};
    }

    // After a successful exchange the staging name holds the old copy, which is why the same
    // removal serves both success and failure.
    const int swapped = m_copier->exchange(staging, target);
    if (swapped == 0) {
        m_copier->removeTree(staging);  // now the old copy
        return Done{};
    }
    if (!cannotSwap(swapped)) {
        m_copier->removeTree(staging);
        return failure(InstallFailure::Step::replace, swapped);
    }

    const QFileInfo targetInfo(target);
    QString aside;
    do aside = siblingName(targetInfo.absolutePath(), targetInfo.fileName(), kAsideMark);
    while (entryExists(aside));
    // The old copy has to move first, because rename cannot put a folder over one that has
    // contents.
    if (const int code = m_copier->rename(target, aside)) {
        m_copier->removeTree(staging);
        return failure(InstallFailure::Step::moveAside, code);
    }
    if (const int code = m_copier->rename(staging, target)) {
        // The result of moving back is not checked; the caller gets the error of the rename that
        // failed.
        m_copier->rename(aside, target);
        m_copier->removeTree(staging);
        return failure(InstallFailure::Step::replace, code);
    }
    m_copier->removeTree(aside);
    return Done{};
}

}  // namespace kestrune
