#include "ui/onboarding/OnboardingView.h"

#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/VerticalScrollArea.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStepViews.h"
#include "ui/onboarding/OnboardingStyle.h"
#include "ui/onboarding/ProgressDots.h"
#include "ui/onboarding/StepStatusBand.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kestrune {

namespace {

constexpr int kStepPadding = 32;

// The page a step lies on in the step area. It asks for the step's height and its padding, except
// that the padding below gives way before a scroll bar would be needed: a step that fits the window
// shows none, and one that scrolls ends with its whole padding. Never squeezed: what does not fit
// scrolls.
class StepPage : public QWidget {
public:
    explicit StepPage(QScrollArea* area) : QWidget(area), m_area(area) {}

    int heightForWidth(int width) const override {
        const QLayout* column = layout();
        const int whole = column->hasHeightForWidth() ? column->totalHeightForWidth(width) : column->totalSizeHint().height();
        const int room = m_area->maximumViewportSize().height();
        return whole - kStepPadding <= room ? std::min(whole, room) : whole;
    }
    QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }

private:
    QScrollArea* m_area;
};

}  // namespace

OnboardingView::OnboardingView(OnboardingServices services, std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent), m_state(new OnboardingState(std::move(services), std::move(onComplete), this)) {
    setObjectName(QStringLiteral("OnboardingView"));
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, palette::windowBackground());
    setPalette(background);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* dotsRow = new QHBoxLayout;
    // The step area starts a gap below the dots, so that a scrolled step is cut off clear of them.
    dotsRow->setContentsMargins(32, 24, 32, kDotsGap);
    m_dots = new ProgressDots(this);
    dotsRow->addWidget(m_dots);
    layout->addLayout(dotsRow);

    m_scroll = new VerticalScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("stepArea"));
    auto* page = new StepPage(m_scroll);
    page->setObjectName(QStringLiteral("stepPage"));
    page->setAutoFillBackground(false);
    m_stepLayout = new QVBoxLayout(page);
    m_stepLayout->setContentsMargins(kStepPadding, kStepPadding - kDotsGap, kStepPadding, 0);
    m_stepLayout->setSpacing(16);
    // The padding below, which gives way where the step fits (StepPage).
    m_stepLayout->addSpacerItem(new QSpacerItem(0, kStepPadding, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_scroll->setWidget(page);
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    m_band = new StepStatusBand(*m_state, this);
    layout->addWidget(m_band);
    layout->addWidget(buildNavigationBar());

    showStep(m_state->currentStep);
    connect(m_state, &OnboardingState::changed, this, &OnboardingView::refresh);
    refresh();
}

QWidget* OnboardingView::buildNavigationBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("navigationButtons"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(32, 8, 32, 24);
    m_back = new QPushButton(bar);
    m_back->setObjectName(QStringLiteral("backButton"));
    m_back->setCursor(Qt::PointingHandCursor);
    connect(m_back, &QPushButton::clicked, this, [this] { m_state->goBack(); });
    row->addWidget(m_back);
    row->addStretch(1);
    m_next = new QPushButton(bar);
    m_next->setObjectName(QStringLiteral("nextButton"));
    onboarding_style::makeProminent(m_next);
    connect(m_next, &QPushButton::clicked, this, [this] { m_state->goToNextStep(); });
    row->addWidget(m_next);
    m_finish = new QPushButton(bar);
    m_finish->setObjectName(QStringLiteral("finishButton"));
    onboarding_style::makeProminent(m_finish, true);
    connect(m_finish, &QPushButton::clicked, this, [this] { m_state->finish(); });
    row->addWidget(m_finish);
    return bar;
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) m_state->appear();
}

void OnboardingView::showStep(OnboardingStep step) {
    if (m_stepView) {
        m_stepView->hide();
        m_stepView->deleteLater();
    }
    m_shownStep = step;
    m_stepView = makeOnboardingStepView(step, *m_state, m_scroll->widget());
    m_stepLayout->insertWidget(0, m_stepView);
    // At once, not a turn later as a widget added to a shown layout would be.
    if (isVisible()) m_stepView->show();
    m_scroll->verticalScrollBar()->setValue(0);
}

void OnboardingView::refresh() {
    const OnboardingState& state = *m_state;
    setLocale(state.wizardLocale);
    if (state.currentStep != m_shownStep) showStep(state.currentStep);
    m_dots->setSteps(state.visibleSteps(), state.currentStep);

    const bool complete = state.currentStep == OnboardingStep::complete;
    // The titles follow the program's language, not the one chosen in the wizard.
    m_back->setText(uiText("common.previous"));
    m_back->setVisible(state.currentStep != OnboardingStep::welcome);
    m_next->setText(uiText(state.nextButtonTitleKey()));
    m_next->setVisible(!complete);
    m_next->setEnabled(state.canProceed());
    m_finish->setText(uiText("start_kestrune"));
    m_finish->setVisible(complete);
}

QLabel* OnboardingView::commitErrorLine() const { return m_band->commitErrorLine(); }

}  // namespace kestrune
