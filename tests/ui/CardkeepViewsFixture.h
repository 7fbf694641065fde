#pragma once

#include "PopoverFixture.h"
#include "app/TestAppServices.h"
#include "ui/common/FolderPanel.h"

#include <QTemporaryDir>

#include <memory>

namespace kestrune::test {

// The card wizard's surroundings: a running state in a temporary home (local job server with the
// test's clock), a fake mount table, a folder dialog the test answers, and a place for cards and
// projects on disk.
class CardkeepViewsFixture : public PopoverFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Settings changed and announced (not saved).
    void setRoots(const QStringList& roots);
    QString makeFolder(const QString& relative);
    void answerPanel(const std::optional<QString>& folder);
    // Shows the widget in a window of the wizard's size and saves it as build/screens/<name>.
    void savePng(QWidget* widget, const QString& name, QSize size = {720, 620});
    JobServer& jobServer() { return *services->jobServer; }

    std::unique_ptr<TestAppServices> services;
    std::unique_ptr<QTemporaryDir> disk;
    FolderPanel::Completion pendingPanel;
};

}  // namespace kestrune::test
