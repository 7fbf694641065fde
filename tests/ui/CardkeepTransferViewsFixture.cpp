/*
 * Runs real transfers of small generated files for the view tests and lets a test stop one at a
 * known point. HeldIO blocks the thread that opens a chosen file for its check, while the test
 * watches isHolding() and later calls release(). The fixture makes the clips, starts transfers
 * that use this io, and takes everything down in an order that leaves no thread waiting or using
 * deleted folders.
 */
#include "CardkeepTransferViewsFixture.h"

#include "cardkeep/CardkeepExtensions.h"
#include "cardkeep/CardkeepTransferRun.h"

#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>

namespace kestrune::test {

int HeldIO::open(const QByteArray& path, int flags, mode_t mode) {
    // O_ACCMODE strips the extra flag bits, so only read-only opens of a temporary file can wait
    // here; opens for writing pass straight through.
    if ((flags & O_ACCMODE) == O_RDONLY && path.endsWith(".cardkeep-tmp")) {
        std::unique_lock lock(m_mutex);
        // The empty test is needed because every string contains the empty one.
        if (!m_held.isEmpty() && QString::fromUtf8(path).contains(m_held)) {
            m_holding = true;
            // The wait gives up the mutex, so the test can still call the other methods. It ends
            // only when the held name is empty: setting another name does not free a thread that
            // already waits.
            m_changed.wait(lock, [this] { return m_held.isEmpty(); });
            m_holding = false;
        }
    }
    return CardkeepCopyIO::open(path, flags, mode);
}

void HeldIO::holdCheckOf(const QString& fileName) {
    std::lock_guard lock(m_mutex);
    // Matched as a part of the path, so "C000" holds C0001 as well as C0002.
    m_held = fileName;
}

void HeldIO::release() {
    {
        std::lock_guard lock(m_mutex);
        m_held.clear();
    }
    m_changed.notify_all();
}

bool HeldIO::isHolding() const {
    std::lock_guard lock(m_mutex);
    return m_holding;
}

void CardkeepTransferViewsFixture::SetUp() {
    CardkeepViewsFixture::SetUp();
    manager = std::make_unique<CardkeepTransferManager>();
}

void CardkeepTransferViewsFixture::TearDown() {
    // Has to come first: a thread still held would never finish, and the wait below would run out.
    io.release();
    for (CardkeepTransfer* transfer : manager->transfers()) transfer->cancel();
    waitFor([&] {
        return std::none_of(manager->transfers().begin(), manager->transfers().end(),
                            [](CardkeepTransfer* t) { return t->isRunning() || !t->report(); });
    });
    manager.reset();
    // Removed transfers end in the background and still use this fixture's io and folders.
    EXPECT_TRUE(CardkeepTransferRun::waitForAllRuns(10000));
    CardkeepViewsFixture::TearDown();
}

QStringList CardkeepTransferViewsFixture::makeCard(const QString& name, int count, int bytes) {
    QStringList paths;
    for (int i = 1; i <= count; ++i) {
        const QString path = disk->path() + "/" + name + QString("/PRIVATE/M4ROOT/CLIP/C%1.MP4").arg(i, 4, 10, QChar('0'));
        // Each clip is filled with one letter, 'b' for the first and 'c' for the second, so
        // neighbouring clips differ in content.
        writeFile(path, QByteArray(bytes, char('a' + i % 26)));
        paths << path;
    }
    return paths;
}

CardkeepTransfer* CardkeepTransferViewsFixture::start(const QString& project, const QStringList& sources,
                                                      const QString& volumePath, qint64 skipped) {
    const QString projectPath = makeFolder(project);
    QList<CardkeepFileMapping> mappings;
    for (const QString& source : sources) {
        const QFileInfo info(source);
        // A missing source gets a made-up size of 4096, so it enters the plan like any other file
        // and fails only when it is copied.
        CardkeepSourceFile file{QUuid::createUuid(), source, info.fileName(), info.suffix(),
                                CardkeepExtensions::category(info.suffix()), info.exists() ? info.size() : 4096,
                                std::nullopt, std::nullopt};
        mappings.append({file, projectPath + "/Footage/" + info.fileName(), "Footage", false, {}, std::nullopt});
    }
    QDir().mkpath(projectPath + "/Footage");
    CardkeepProjectConfig config;
    config.projectName = QFileInfo(project).fileName();
    const QUuid id = manager->startTransfer(mappings, config.projectName, "EOS_DIGITAL", volumePath, projectPath, "Footage",
                                            config, skipped, true, &io);
    return manager->transfer(id);
}

bool CardkeepTransferViewsFixture::waitForReport(CardkeepTransfer* transfer) {
    // A report alone is not enough; the transfer must also have stopped running.
    return waitFor([transfer] { return transfer->report().has_value() && !transfer->isRunning(); }, 20000);
}

}  // namespace kestrune::test
