#pragma once

#include "platform/ExternalVolume.h"
#include "ui/cardkeep/CardkeepProjectList.h"
#include "ui/cardkeep/CardkeepWizard.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;

namespace kestrune {

class CardkeepStepIndicator;
class CardkeepTransferStatusBar;
class JobServer;

// The root of the card-offload window: the step indicator, the current step's screen and the bar
// of transfers, over one wizard run.
class CardkeepView : public QWidget {
    Q_OBJECT
public:
    struct Options {
        CardkeepWizard::Services services;
        JobServer* jobServer = nullptr;  // none: the program's
        CardkeepProjectList::SubfolderReader projectFolders;
    };

    explicit CardkeepView(std::optional<ExternalVolume> initialVolume, QWidget* parent = nullptr);
    CardkeepView(std::optional<ExternalVolume> initialVolume, Options options, QWidget* parent = nullptr);
    ~CardkeepView() override;

    CardkeepWizard& wizard() const { return *m_wizard; }
    const std::optional<ExternalVolume>& initialVolume() const { return m_wizard->initialVolume(); }
    // The current step's screen.
    QWidget* screen() const { return m_screen; }
    bool showsIndicator() const;
    bool showsStatusBar() const;
    CardkeepStepIndicator* indicator() const { return m_indicator; }
    CardkeepTransferStatusBar* statusBar() const { return m_statusBar; }
    // The line under the step while the wizard works on the disk; empty when hidden.
    QString workText() const;
    // The warning under the step when the wizard stopped short (a destination disk gone); empty when hidden.
    QString noticeText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showStep();
    void updateChrome();
    void updateWork();
    void updateNotice();
    QWidget* makeScreen();

    CardkeepWizard* m_wizard;
    JobServer* m_jobServer;
    CardkeepProjectList::SubfolderReader m_projectFolders;
    QWidget* m_indicatorBox;
    CardkeepStepIndicator* m_indicator;
    QStackedWidget* m_stack;
    QPointer<QWidget> m_screen;
    // Steps left but not yet deleted: they refer to the wizard, so they go before it does.
    QList<QPointer<QWidget>> m_retired;
    bool m_skipDuplicates = true;  // what the structure preview step edits
    CardkeepTransferStatusBar* m_statusBar;
    QWidget* m_workStrip;
    QLabel* m_workText;
    QWidget* m_noticeStrip;
    QLabel* m_noticeText;
    bool m_appeared = false;
};

}  // namespace kestrune
