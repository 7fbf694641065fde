/*
 * Builds the popover under test from real parts over replaceable inputs: a temporary home, a fake
 * mount table and sysfs tree, and an in-memory key store. SetUp creates them in dependency order
 * and hands them to the controller through a context of raw pointers and callbacks, so TearDown
 * has to take the controller down first. FakeCards changes a file that the volume detector rereads
 * on its own interval, which is why tests wait for volumes instead of reading them at once.
 */
#include "PopoverFixture.h"

#include "core/Localization.h"
#include "platform/MemoryKeyStore.h"
#include "platform/Paths.h"

#include "support/WaitFor.h"
#include "ui/DownloadSyncContent.h"
#include "ui/MainTabView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSaveFile>

namespace kestrune::test {

FakeCards::FakeCards() {
    const QString disk = m_dir.path() + "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/block/sdb";
    writeFile(disk + "/removable", "1\n");
    writeFile(disk + "/sdb1/partition", "1\n");
    QDir().mkpath(m_dir.path() + "/sys/dev/block");
    // The link leads from device number 8:17 to the partition; the same number stands in each line
    // insert() writes, which ties a mount to the disk marked removable.
    QFile::link(disk + "/sdb1", m_dir.path() + "/sys/dev/block/8:17");
    write();
}

VolumeMonitorOptions FakeCards::options() const {
    VolumeMonitorOptions options;
    options.mountInfoPath = m_dir.path() + "/mountinfo";
    options.sysRoot = m_dir.path() + "/sys";
    options.devRoot = m_dir.path() + "/dev";
    // A short interval lets an inserted or removed card show up within a test's wait.
    options.recheckIntervalMs = 20;
    return options;
}

void FakeCards::insert(const QString& name) {
    QString mountPoint = Paths::mountRoots().first() + "/" + name;
    // Mount tables escape spaces in octal, so "B CAM" is written as B\040CAM; a bare space would
    // shift the fields after it.
    mountPoint.replace(' ', "\\040");
    m_lines.append(QString("%1 27 8:17 / %2 rw,nosuid - exfat /dev/sdb1 rw").arg(m_nextId++).arg(mountPoint));
    write();
}

void FakeCards::removeAll() {
    m_lines.clear();
    write();
}

void FakeCards::write() {
    // QSaveFile replaces the table on commit, so the detector never reads a half-written one.
    QSaveFile file(m_dir.path() + "/mountinfo");
    file.open(QIODevice::WriteOnly);
    file.write("20 1 254:0 / / rw - ext4 /dev/vda rw\n" + m_lines.join('\n').toUtf8() + "\n");
    file.commit();
}

// The order matters: the home must exist before the defaults are written, and the language must be
// stored before the first text is looked up.
void PopoverFixture::SetUp() {
    home = std::make_unique<TempHome>();
    // The texts the tests read are the English ones, whatever the machine's language.
    UserDefaults::standard().set(Localization::kLanguagesKey, QStringList{QString::fromLatin1(language())});
    appState = std::make_unique<AppState>();
    cards = std::make_unique<FakeCards>();
    detector = std::make_unique<VolumeDetector>(cards->options());
    context.appState = appState.get();
    context.volumeDetector = detector.get();
    // Read at call time, so a test can fill todayRecords after the controller exists.
    context.todayRecords = [this] { return todayRecords; };
    context.defaults = [] { return UserDefaults::standard(); };
    // The settings screen over the same state, with nothing of the desktop behind it.
    keychain = std::make_unique<KeychainHelper>(std::make_shared<MemoryKeyStore>());
    context.settings = [this] {
        SettingsContext settings;
        settings.appState = appState.get();
        settings.keychain = keychain.get();
        settings.defaults = [] { return UserDefaults::standard(); };
        return settings;
    };
    controller = std::make_unique<StatusBarController>(context, std::make_unique<StatusItem>(false));
}

// The controller goes first because its context points into the others. Leaving this to member
// destruction would drop the keychain before it, as that is declared last.
void PopoverFixture::TearDown() {
    controller.reset();
    keychain.reset();
    detector.reset();
    appState.reset();
    home.reset();
}

// Null when another tab or a filled queue is shown. The tab view itself is not checked, so call
// this only while the tabs are the current screen.
EmptyDownloadSyncView* PopoverFixture::emptyView() {
    auto* content = qobject_cast<DownloadSyncContent*>(view().mainTabView()->content());
    return content ? qobject_cast<EmptyDownloadSyncView*>(content->content()) : nullptr;
}

QString PopoverFixture::labelText(const char* name) {
    const QLabel* label = emptyView() ? emptyView()->findChild<QLabel*>(name) : nullptr;
    return label ? label->text() : QString();
}

DownloadItem PopoverFixture::item(const QString& name, ItemStatus status) {
    DownloadItem item;
    item.id = QUuid::createUuid();
    item.path = "/home/someone/Downloads/" + name;
    item.status = status;
    item.predictedType = AssetType::music;
    return item;
}

void PopoverFixture::setQueue(int count, ItemStatus status) {
    QList<DownloadItem> items;
    for (int i = 0; i < count; ++i) items.append(item(QString("track-%1.wav").arg(i + 1), status));
    setQueuedItems(items);
}

void PopoverFixture::setQueuedItems(QList<DownloadItem> items) {
    appState->setQueuedItems(std::move(items));
    // Delivers the queued change announcement now, without running the rest of the event loop.
    QCoreApplication::sendPostedEvents(appState.get(), QEvent::MetaCall);
}

void PopoverFixture::setFolderSyncs(int total, int enabled) {
    Config config = appState->config();
    config.folderSyncs.clear();
    for (int i = 0; i < total; ++i) {
        FolderSync sync;
        sync.id = QUuid::createUuid();
        sync.folderPath = QString("/footage/%1").arg(i);
        // The first `enabled` entries are on: (3, 2) enables /footage/0 and /footage/1.
        sync.isEnabled = i < enabled;
        config.folderSyncs.append(sync);
    }
    appState->setConfig(config);
}

bool PopoverFixture::waitForVolumes(int count) {
    return waitFor([&] { return detector->externalVolumes().size() == count; });
}

}  // namespace kestrune::test
