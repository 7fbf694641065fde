/*
 * Lists the available languages as selectable cards and marks the one the wizard holds. A click
 * does not mark its row directly: it writes the choice to OnboardingState, whose changed signal
 * runs refresh, and that sets every row from selectedLanguage. The language id serves as each
 * card's object name, which is how the rows are found and compared.
 */
#include "ui/onboarding/LanguageStepView.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStyle.h"
#include "ui/onboarding/SelectableCard.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// The flag; without a font that draws flags, its two letters in a small badge.
QLabel* flagLabel(const QString& flag, QWidget* parent) {
    QLabel* label = textLabel(flag, 28, QFont::Normal, parent);
    // A flag emoji is a pair of regional indicator characters beyond the 16-bit range, so the text
    // is split into whole code points instead of QChars.
    const QList<uint> points = flag.toUcs4();
    // The length is tested first, so points[0] exists. The font is asked about the first half
    // only.
    if (points.size() == 2 && QFontMetrics(label->font()).inFontUcs4(points[0])) return label;
    QString letters;
    // 0x1F1E6 is the regional indicator for A, and the others follow in alphabetical order:
    // 0x1F1E9 lies 3 further and gives D, 0x1F1EA lies 4 further and gives E, so the German flag
    // becomes DE.
    for (uint point : points) letters += QChar(char16_t(u'A' + (point - 0x1F1E6)));
    label->setText(letters);
    QFont font = label->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(34, 24);
    label->setStyleSheet(QStringLiteral("color: %1; border: 1px solid %2; border-radius: 4px;")
                             .arg(palette::secondaryText().name(), withOpacity(palette::secondaryText(), 0.4).name(QColor::HexArgb)));
    return label;
}

}  // namespace

LanguageStepView::LanguageStepView(OnboardingState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("LanguageStepView"));
    QVBoxLayout* column = onboarding_style::stepColumn(this, onboardingStepSpacing(OnboardingStep::language));
    column->addWidget(onboarding_style::stepIcon(QStringLiteral("globe"), palette::brandSkyBlue(), this));
    column->addWidget(onboarding_style::stepTitle(uiText("onboarding.language.title"), 24, this));
    column->addWidget(onboarding_style::centered(onboarding_style::stepSubtitle(uiText("onboarding.language.subtitle"), 14, this)));

    auto* list = new QWidget(this);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const AppLanguage& language : availableLanguages()) {
        auto* row = new SelectableCard(10, list);
        // row(), markedLanguage() and refresh() all read the id back from this name.
        row->setObjectName(language.id);
        row->row()->setContentsMargins(20, 12, 20, 12);
        row->row()->setSpacing(16);
        row->row()->addWidget(flagLabel(language.flag, row));
        row->row()->addWidget(textLabel(language.name, 16, QFont::Medium, row), 1);
        QLabel* mark = symbolLabel(QStringLiteral("checkmark.circle.fill"), 20, row, palette::accent());
        mark->setObjectName(QStringLiteral("mark"));
        row->row()->addWidget(mark);
        row->finishRow();
        // The id is captured as a copy, because the handler runs long after the loop variable is
        // gone.
        connect(row, &QAbstractButton::clicked, this, [this, id = language.id] {
            // Language and locale are set within one change, so the two stay in step.
            m_state.change([id](OnboardingState& wizard) {
                wizard.selectedLanguage = id;
                wizard.wizardLocale = QLocale(id);
            });
        });
        rows->addWidget(row);
        m_rows.append(row);
    }
    list->setFixedWidth(350);
    column->addWidget(onboarding_style::centered(list));

    connect(&m_state, &OnboardingState::changed, this, &LanguageStepView::refresh);
    // Marks the language already chosen; until this runs, every row would show its tick.
    refresh();
}

// Gives null for an id that has no row, so callers must check the result.
SelectableCard* LanguageStepView::row(const QString& id) const {
    for (SelectableCard* row : m_rows)
        if (row->objectName() == id) return row;
    return nullptr;
}

// Reads the cards, not the state: the result is empty when the stored language matches no row.
QString LanguageStepView::markedLanguage() const {
    for (SelectableCard* row : m_rows)
        if (row->isSelected()) return row->objectName();
    return {};
}

void LanguageStepView::refresh() {
    for (SelectableCard* row : m_rows) {
        // Exact and case-sensitive: "DE" marks no row.
        const bool selected = row->objectName() == m_state.selectedLanguage;
        row->setSelected(selected);
        // Relies on the label named mark that the constructor puts in each card; without it
        // findChild would return null.
        row->findChild<QLabel*>(QStringLiteral("mark"))->setVisible(selected);
    }
}

}  // namespace kestrune
