#pragma once

#include <QWidget>

namespace kestrune {

class OnboardingState;
class SelectableCard;

// Which editors the user works with: a card for Premiere Pro and one for DaVinci Resolve. A click
// chooses the editor, or lets it go while another code stays chosen.
class SoftwareSelectionStepView : public QWidget {
    Q_OBJECT
public:
    SoftwareSelectionStepView(OnboardingState& state, QWidget* parent = nullptr);

    SelectableCard* card(const QString& code) const;
    // The click's rule, on the set alone.
    static void toggle(QSet<QString>& codes, const QString& code);

private:
    SelectableCard* makeCard(const QString& code, const QString& icon, const QString& label, const QString& description);
    void refresh();

    OnboardingState& m_state;
    QList<SelectableCard*> m_cards;
};

}  // namespace kestrune
