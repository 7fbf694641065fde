#pragma once

#include <QList>
#include <QWidget>

namespace kestrune {

class OnboardingState;
class SelectableCard;

// The language step: a row for each language the program speaks. A click marks the row and sets
// the wizard's language and locale, nothing else: the texts stay in the program's language and
// Next stores the choice.
class LanguageStepView : public QWidget {
    Q_OBJECT
public:
    LanguageStepView(OnboardingState& state, QWidget* parent = nullptr);

    SelectableCard* row(const QString& id) const;
    // The row marked as chosen, if any.
    QString markedLanguage() const;

private:
    void refresh();

    OnboardingState& m_state;
    QList<SelectableCard*> m_rows;
};

}  // namespace kestrune
