/*
 * Lays out the window's column and keeps it in step with the wizard. A step change runs
 * showStep(), which retires the old screen, has makeScreen() build the next one and then calls
 * updateChrome() to show or hide the indicator and the transfer bar. What the user does on a
 * screen goes back to the wizard through signals or callbacks, and the wizard's answer arrives as
 * another step change. Work and start failures have strips of their own, each shown while it has
 * text. The wizard starts moving at the first show, not at construction.
 */
#include "ui/cardkeep/CardkeepView.h"

#include "app/AppState.h"
#include "app/VolumeDetector.h"
#include "cardkeep/CardkeepTransferManager.h"
#include "core/Localization.h"
#include "jobserver/JobServer.h"
#include "ui/cardkeep/CardkeepDashboardView.h"
#include "ui/cardkeep/CardkeepEmptyStateView.h"
#include "ui/cardkeep/CardkeepProjectSelectView.h"
#include "ui/cardkeep/CardkeepScanningView.h"
#include "ui/cardkeep/CardkeepStepIndicator.h"
#include "ui/cardkeep/CardkeepCardConfigView.h"
#include "ui/cardkeep/CardkeepProjectConfigView.h"
#include "ui/cardkeep/CardkeepStructurePreviewView.h"
#include "ui/cardkeep/CardkeepTransferStatusBar.h"
#include "ui/cardkeep/CardkeepVolumeSelectView.h"
#include "ui/common/Labels.h"
#include "ui/common/Retire.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"
#include "ui/common/SystemColors.h"
#include "ui/common/Text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestrune {

CardkeepView::CardkeepView(std::optional<ExternalVolume> initialVolume, QWidget* parent)
    : CardkeepView(std::move(initialVolume), Options{}, parent) {}

// The wizard has to exist before the body runs, since the indicator, the transfer bar and the
// first screen are all built from it. It is a child of this widget, and so are the screens, which
// is why the destructor has an order to keep.
CardkeepView::CardkeepView(std::optional<ExternalVolume> initialVolume, Options options, QWidget* parent)
    : QWidget(parent), m_wizard(new CardkeepWizard(std::move(initialVolume), options.services, this)),
      m_jobServer(options.jobServer ? options.jobServer : &JobServer::shared()),
      m_projectFolders(std::move(options.projectFolders)) {
    setObjectName(QStringLiteral("CardkeepView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The indicator and its divider share a box, so hiding the box takes away both and leaves no
    // stray line.
    m_indicatorBox = new QWidget(this);
    auto* indicatorColumn = new QVBoxLayout(m_indicatorBox);
    indicatorColumn->setContentsMargins(0, 0, 0, 0);
    indicatorColumn->setSpacing(0);
    m_indicator = new CardkeepStepIndicator(m_wizard->currentStep(), CardkeepWizard::visibleSteps(), m_indicatorBox);
    indicatorColumn->addWidget(m_indicator);
    indicatorColumn->addWidget(dividerLine(m_indicatorBox));
    column->addWidget(m_indicatorBox);
    m_stack = new QStackedWidget(this);
    // The stretch gives the screen all spare height; the strips below take only what they need
    // while visible.
    column->addWidget(m_stack, 1);
    m_workStrip = new QWidget(this);
    m_workStrip->setObjectName(QStringLiteral("workStrip"));
    auto* work = new QHBoxLayout(m_workStrip);
    work->setContentsMargins(12, 6, 12, 6);
    work->setSpacing(8);
    work->addWidget(new Spinner(12, m_workStrip));
    m_workText = textLabel({}, 11, QFont::Normal, m_workStrip, palette::secondaryText());
    work->addWidget(m_workText, 1);
    column->addWidget(m_workStrip);
    connect(m_wizard, &CardkeepWizard::workChanged, this, &CardkeepView::updateWork);
    // The signal tells of changes only, so the first state has to be set by hand. The same goes
    // for updateNotice() below.
    updateWork();
    m_noticeStrip = new QWidget(this);
    m_noticeStrip->setObjectName(QStringLiteral("noticeStrip"));
    m_noticeStrip->setAttribute(Qt::WA_StyledBackground);
    // The rule is tied to the object name, so the tint colours the strip and not the labels in it.
    // HexArgb keeps the alpha in the written colour; the plain name would drop it and give a solid
    // red.
    m_noticeStrip->setStyleSheet(
        QStringLiteral("#noticeStrip { background: %1; }").arg(withOpacity(palette::red(), 0.1).name(QColor::HexArgb)));
    auto* notice = new QHBoxLayout(m_noticeStrip);
    notice->setContentsMargins(12, 8, 12, 8);
    notice->setSpacing(8);
    notice->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 12, m_noticeStrip, palette::red()));
    m_noticeText = textLabel({}, 12, QFont::Medium, m_noticeStrip);
    m_noticeText->setWordWrap(true);
    notice->addWidget(m_noticeText, 1);
    column->addWidget(m_noticeStrip);
    connect(m_wizard, &CardkeepWizard::startFailureChanged, this, &CardkeepView::updateNotice);
    updateNotice();
    m_statusBar = new CardkeepTransferStatusBar(m_wizard->transferManager(), this);
    connect(m_statusBar, &CardkeepTransferStatusBar::onTapTransfer, m_wizard, &CardkeepWizard::tapTransfer);
    column->addWidget(m_statusBar);

    // Connected only now because showStep() ends in updateChrome(), which uses the indicator box
    // and the status bar. The direct call after it makes the first screen.
    connect(m_wizard, &CardkeepWizard::currentStepChanged, this, &CardkeepView::showStep);
    connect(&m_wizard->transferManager(), &CardkeepTransferManager::transfersChanged, this, &CardkeepView::updateChrome);
    showStep();
}

// appear() may change the step at once, so it waits until the view is shown. Later show events,
// such as after the window was hidden, must not run it again: it would move the user to the
// dashboard or back to the project step.
void CardkeepView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_appeared) return;
    m_appeared = true;
    m_wizard->appear();
}

// isHidden() reads the widget's own flag, where isVisible() would also be false as long as the
// window itself is not shown.
bool CardkeepView::showsIndicator() const { return !m_indicatorBox->isHidden(); }

bool CardkeepView::showsStatusBar() const { return !m_statusBar->isHidden(); }

// The strip's visibility follows from the text: Work::none leaves it empty, which hides the strip
// together with its spinner.
void CardkeepView::updateWork() {
    QString text;
    switch (m_wizard->work()) {
    case CardkeepWizard::Work::none: break;
    case CardkeepWizard::Work::planning: text = uiText(QStringLiteral("cardkeep.work.planning")); break;
    case CardkeepWizard::Work::preparingCopy: text = uiText(QStringLiteral("cardkeep.work.preparing")); break;
    }
    m_workText->setText(text);
    m_workStrip->setVisible(!text.isEmpty());
}

QString CardkeepView::workText() const { return m_workStrip->isHidden() ? QString() : m_workText->text(); }

// Also runs when the failure is cleared, which setStep() does on every step change, so a notice
// does not follow the user to another step.
void CardkeepView::updateNotice() {
    const QString text = m_wizard->startFailure() ? m_wizard->startFailure()->text() : QString();
    m_noticeText->setText(text);
    m_noticeStrip->setVisible(!text.isEmpty());
}

QString CardkeepView::noticeText() const { return m_noticeStrip->isHidden() ? QString() : m_noticeText->text(); }

// Runs after each new screen and whenever the transfers change. The empty state and the dashboard
// have no place in the step row, so the indicator is hidden there; the bar needs at least one
// transfer and a step other than the dashboard.
void CardkeepView::updateChrome() {
    const CardkeepStep step = m_wizard->currentStep();
    m_indicator->setCurrentStep(step);
    m_indicatorBox->setVisible(step != CardkeepStep::emptyState && step != CardkeepStep::dashboard);
    m_statusBar->setVisible(m_wizard->transferManager().hasTransfers() && step != CardkeepStep::dashboard);
    // The copying and report steps show the dashboard only while there are transfers.
    const bool showsDashboard = qobject_cast<CardkeepDashboardView*>(m_screen.data()) != nullptr;
    // Swaps the screen when it no longer fits: on the copying step with a blank screen, a first
    // transfer makes hasTransfers() true against false, so the dashboard is built. showStep()
    // calls back into this method, but by then the two values agree and the recursion stops.
    if ((step == CardkeepStep::copying || step == CardkeepStep::report) &&
        m_wizard->transferManager().hasTransfers() != showsDashboard)
        showStep();
}

// Child objects are deleted only after this body, so the retired screens still have a living
// wizard here. Those already gone have turned null in their QPointer, and deleting null does
// nothing.
CardkeepView::~CardkeepView() {
    for (const QPointer<QWidget>& step : std::as_const(m_retired)) delete step.data();
}

// m_screen must hold the new widget before updateChrome() runs, because that method looks at its
// type to decide whether the screen fits the step.
void CardkeepView::showStep() {
    // Pointers to screens deleted since the last change compare equal to a null one, so this keeps
    // the list from growing with every step.
    m_retired.removeAll(QPointer<QWidget>());
    if (m_screen) {
        m_retired.append(m_screen);
        retire(m_screen);
    }
    m_screen = makeScreen();
    m_stack->addWidget(m_screen);
    m_stack->setCurrentWidget(m_screen);
    updateChrome();
}

// Builds the screen for the wizard's current step and wires it up. It never returns null: a step
// whose data is missing gets a blank widget, so showStep() can put the result in the stack
// unchecked.
QWidget* CardkeepView::makeScreen() {
    CardkeepWizard& wizard = *m_wizard;
    switch (wizard.currentStep()) {
    case CardkeepStep::copying:
    case CardkeepStep::report:
        // Blank until there is a transfer; updateChrome() then has the step built again, and the
        // fall through gives it the dashboard.
        if (!wizard.transferManager().hasTransfers()) return new QWidget(this);
        [[fallthrough]];
    case CardkeepStep::dashboard: {
        auto* view = new CardkeepDashboardView(wizard.transferManager(), wizard.selection(), wizard.volumeDetector(), this);
        connect(view, &CardkeepDashboardView::onNewImport, m_wizard, &CardkeepWizard::newImport);
        return view;
    }
    case CardkeepStep::emptyState: return new CardkeepEmptyStateView(this);
    case CardkeepStep::volumeSelect: {
        auto* view = new CardkeepVolumeSelectView(wizard.volumeDetector(), this);
        connect(view, &CardkeepVolumeSelectView::onSelect, m_wizard, &CardkeepWizard::selectVolume);
        return view;
    }
    case CardkeepStep::projectSelect: {
        auto* view = new CardkeepProjectSelectView(wizard.appState(), m_jobServer, wizard.choice(), m_projectFolders, this);
        connect(view, &CardkeepProjectSelectView::onConfirm, m_wizard, &CardkeepWizard::confirmProjectStep);
        connect(view, &CardkeepProjectSelectView::onBack, m_wizard, &CardkeepWizard::backFromProjectSelect);
        return view;
    }
    case CardkeepStep::scanning: {
        auto* view = new CardkeepScanningView(wizard.selectedVolume() ? wizard.selectedVolume()->name : QString(), this);
        // The progress reached so far is set once, as the signal reports only later changes. The
        // connection below has the view as its context, so it ends when the view is deleted.
        view->setProgress(wizard.scanProgress());
        connect(m_wizard, &CardkeepWizard::scanProgressChanged, view, [this, view] { view->setProgress(m_wizard->scanProgress()); });
        connect(view, &CardkeepScanningView::onCancel, m_wizard, &CardkeepWizard::cancelScan);
        return view;
    }
    case CardkeepStep::projectConfig: {
        // scanResult() is optional and dereferenced just below, hence the blank widget without
        // one. The card and preview steps guard their own data the same way.
        if (!wizard.scanResult()) return new QWidget(this);
        auto* view = new CardkeepProjectConfigView(
            wizard.projectConfig(), *wizard.scanResult(), [this] { m_wizard->continueFromProjectConfig(); },
            [this] { m_wizard->backFromProjectConfig(); }, this);
        view->setDestinationFileSystem(wizard.destinationFileSystem());
        return view;
    }
    case CardkeepStep::cardConfig: {
        if (!wizard.cardConfig() || !wizard.scanResult()) return new QWidget(this);
        const Config& config = wizard.appState().config();
        // The preset and the custom template are the same two settings buildPreview() plans with.
        auto* view = new CardkeepCardConfigView(*wizard.cardConfig(), wizard.projectConfig(), *wizard.scanResult(),
                                                config.folderStructurePreset, config.customFolderTemplate,
                                                wizard.choice().selectedProjectPath,
                                                [this] { m_wizard->previewFromCardConfig(); },
                                                [this] { m_wizard->backFromCardConfig(); }, {}, this);
        view->setDestinationFileSystem(wizard.destinationFileSystem());
        return view;
    }
    case CardkeepStep::structurePreview: {
        if (!wizard.structurePreview()) return new QWidget(this);
        // The totals are worked out from the mappings and decisions that buildPreview() stored
        // before it moved to this step.
        const auto totals = CardkeepStructurePreviewView::totalsOf(wizard.fileMappings(), wizard.copyDecisions());
        // The step edits a copy the wizard hears about through the signal.
        m_skipDuplicates = wizard.skipDuplicates();
        auto* view = new CardkeepStructurePreviewView(wizard.structurePreview()->tree, totals, m_skipDuplicates,
                                                      [this] { m_wizard->startCopyFromPreview(); },
                                                      [this] { m_wizard->backFromStructurePreview(); }, this);
        connect(view, &CardkeepStructurePreviewView::skipDuplicatesChanged, m_wizard, &CardkeepWizard::setSkipDuplicates);
        return view;
    }
    }
    // For a step that no case above handles.
    return new QWidget(this);
}

}  // namespace kestrune
