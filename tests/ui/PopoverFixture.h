#pragma once

#include "app/AppState.h"
#include "app/StatusItem.h"
#include "app/VolumeDetector.h"
#include "core/KeychainHelper.h"
#include "intake/HistoryItem.h"
#include "ui/EmptyDownloadSyncView.h"
#include "ui/MenuBarView.h"
#include "ui/PopoverContext.h"
#include "ui/StatusBarController.h"

#include "support/TempHome.h"
#include "support/QtPrinters.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace kestrune::test {

// A mount table and sysfs of our own where cards can be inserted and taken out.
class FakeCards {
public:
    FakeCards();
    VolumeMonitorOptions options() const;
    // A removable card (no sizes) mounted under the user's mount root.
    void insert(const QString& name);
    void removeAll();

private:
    void write();

    QTemporaryDir m_dir;
    QStringList m_lines;
    int m_nextId = 100;
};

// The real popover (status controller, root view, tabs) over a state that runs no services, in a
// temporary home, without a tray.
class PopoverFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The interface language the popover is built in (settled for the whole process).
    virtual const char* language() const { return "en"; }

    static DownloadItem item(const QString& name, ItemStatus status = ItemStatus::queued);
    void setQueue(int count, ItemStatus status = ItemStatus::queued);
    // Replaces the queue and lets the views take the change (it is announced on the next turn).
    void setQueuedItems(QList<DownloadItem> items);
    void setFolderSyncs(int total, int enabled);
    // Waits until the detector lists `count` volumes.
    bool waitForVolumes(int count);

    MenuBarView& view() { return controller->menuBarView(); }
    // The Downloads tab's empty view, when it is shown, and the text of its label `name`.
    EmptyDownloadSyncView* emptyView();
    QString labelText(const char* name);

    std::unique_ptr<TempHome> home;
    std::unique_ptr<AppState> appState;
    std::unique_ptr<FakeCards> cards;
    std::unique_ptr<VolumeDetector> detector;
    QList<HistoryItem> todayRecords;
    PopoverContext context;
    std::unique_ptr<StatusBarController> controller;
    std::unique_ptr<KeychainHelper> keychain;
};

// A popover fixture in another interface language: `using GermanXTest = InLanguage<XTest, kGerman>;`.
inline constexpr char kDutch[] = "nl";
inline constexpr char kGerman[] = "de";
inline constexpr char kFrench[] = "fr";
inline constexpr char kSpanish[] = "es";
template <class Fixture, const char* kLanguage>
class InLanguage : public Fixture {
protected:
    const char* language() const override { return kLanguage; }
};

}  // namespace kestrune::test
