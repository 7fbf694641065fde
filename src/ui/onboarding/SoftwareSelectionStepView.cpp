/*
 * Lets the user choose one or more editors from cards backed by a set of codes in the shared
 * state. A click goes through the state's change to toggle, which edits the set; refresh, run at
 * construction and on each changed signal, then sets the look of every card from the set. The
 * cards do not select themselves, and their object names hold the codes that link them to the set.
 */
#include "ui/onboarding/SoftwareSelectionStepView.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStyle.h"
#include "ui/onboarding/SelectableCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

// Adds a missing code and removes a present one only while at least two are in the set. With {A,
// B}, a click on A leaves {B}, and a click on B then changes nothing. An empty set simply takes
// its first code.
void SoftwareSelectionStepView::toggle(QSet<QString>& codes, const QString& code) {
    if (!codes.contains(code)) {
        codes.insert(code);
        return;
    }
    // The last chosen code stays: every member counts, also codes of other editors.
    if (codes.size() >= 2) codes.remove(code);
}

SoftwareSelectionStepView::SoftwareSelectionStepView(OnboardingState& state, QWidget* parent)
    : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("SoftwareSelectionStepView"));
    QVBoxLayout* column = onboarding_style::stepColumn(this, onboardingStepSpacing(OnboardingStep::softwareSelection));
    column->addWidget(onboarding_style::stepIcon(QStringLiteral("desktopcomputer"), palette::brandSkyBlue(), this));
    column->addWidget(onboarding_style::stepTitle(uiText("onboarding.software.title"), 24, this));
    column->addWidget(onboarding_style::centered(onboarding_style::stepSubtitle(uiText("onboarding.software.subtitle"), 14, this)));

    auto* cards = new QWidget(this);
    cards->setFixedWidth(400);
    auto* list = new QVBoxLayout(cards);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(12);
    m_cards.append(makeCard(QString::fromLatin1(OnboardingState::kPremiereCode), QStringLiteral("film.fill"),
                            QStringLiteral("Adobe Premiere Pro"), uiText("onboarding.software.premiere_desc")));
    m_cards.append(makeCard(QString::fromLatin1(OnboardingState::kResolveCode), QStringLiteral("film.stack.fill"),
                            QStringLiteral("DaVinci Resolve"), uiText("onboarding.software.resolve_desc")));
    for (SelectableCard* card : m_cards) {
        // makeCard parents the cards to the page; here they move into the fixed-width box that
        // lays them out.
        card->setParent(cards);
        list->addWidget(card);
    }
    column->addWidget(onboarding_style::centered(cards));
    column->addWidget(onboarding_style::centered(onboarding_style::stepSubtitle(uiText("onboarding.software.both_hint"), 12, this)));

    connect(&m_state, &OnboardingState::changed, this, &SoftwareSelectionStepView::refresh);
    refresh();
}

SelectableCard* SoftwareSelectionStepView::makeCard(const QString& code, const QString& icon, const QString& label,
                                                    const QString& description) {
    auto* card = new SelectableCard(8, this);
    // The object name is the card's key: card() and refresh compare it with codes, so it must stay
    // the exact code.
    card->setObjectName(code);
    card->row()->setContentsMargins(12, 12, 12, 12);
    card->row()->setSpacing(12);
    QLabel* mark = symbolLabel(QStringLiteral("circle"), 20, card, palette::secondaryText());
    mark->setObjectName(QStringLiteral("mark"));
    card->row()->addWidget(mark);
    card->row()->addWidget(symbolLabel(icon, 20, card, palette::primaryText()));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(label, 14, QFont::Medium, card));
    texts->addWidget(textLabel(description, 11, QFont::Normal, card, palette::secondaryText()));
    card->row()->addLayout(texts, 1);
    card->finishRow();
    // code is captured by value because the reference parameter is good only for this call, while
    // the clicks come later.
    connect(card, &QAbstractButton::clicked, this,
            [this, code] { m_state.change([code](OnboardingState& wizard) { toggle(wizard.selectedNLEs, code); }); });
    return card;
}

SelectableCard* SoftwareSelectionStepView::card(const QString& code) const {
    for (SelectableCard* card : m_cards)
        if (card->objectName() == code) return card;
    // Reached for a code that has no card, so callers must be ready for null.
    return nullptr;
}

void SoftwareSelectionStepView::refresh() {
    for (SelectableCard* card : m_cards) {
        const bool selected = m_state.selectedNLEs.contains(card->objectName());
        card->setSelected(selected);
        // Finds the label by the name makeCard gave it; the two names must match.
        auto* mark = card->findChild<QLabel*>(QStringLiteral("mark"));
        if (selected) setSymbol(mark, QStringLiteral("checkmark.circle.fill"), 20, palette::accent());
        else setSymbol(mark, QStringLiteral("circle"), 20, palette::secondaryText());
    }
}

}  // namespace kestrune
