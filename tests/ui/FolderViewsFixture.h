#pragma once

#include "PopoverFixture.h"
#include "app/TestAppServices.h"
#include "ui/MainTabView.h"
#include "ui/common/FolderPanel.h"

#include <QList>

#include <memory>

namespace kestrune::test {

// The popover over a running state (local services, short folder-sync timings), with the folder
// dialog replaced by one the test answers, and the popover behaviour calls recorded.
class FolderViewsFixture : public PopoverFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Shows the popover on the tab and gives its content.
    QWidget* showTab(MainTabView::Tab tab);
    // Answers the folder dialog that is up.
    void answerPanel(const std::optional<QString>& folder);
    void savePng(QWidget* widget, const QString& name);
    // Every control wholly in view inside the popover as it is now, and nothing left to scroll.
    void expectAllInView(QWidget* form, const QList<QWidget*>& controls);

    std::unique_ptr<TestAppServices> services;
    QList<PopoverBehavior> behaviorCalls;
    FolderPanel::Completion pendingPanel;
    FolderPanel::Request panelRequest;
};

}  // namespace kestrune::test
