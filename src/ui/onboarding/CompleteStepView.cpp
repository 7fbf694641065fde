/*
 * Builds the wizard's closing page: a badge, a heading, a checklist card and an orange note about
 * restarting software. The constructor lays out the fixed parts once; afterwards only the
 * checklist changes. Each OnboardingState::changed runs refresh, which works out the wanted lines
 * from the wizard's state, the setup manager and the stored project roots, and rebuilds the rows
 * when they differ from those shown.
 */
#include "ui/onboarding/CompleteStepView.h"

#include "app/AppState.h"
#include "projects/SetupManager.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/CompletionCheckItem.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStyle.h"
#include "ui/onboarding/WelcomeStepView.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// The logo with a green tick over its lower right corner.
QPixmap completionBadge() {
    const int size = 80;
    const int margin = 16;  // room for the tick beyond the logo's edge
    QPixmap canvas(size + margin, size + margin);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPixmap logo = WelcomeStepView::logo(size);
    painter.drawPixmap((size - logo.width()) / 2, (size - logo.height()) / 2, logo);
    // The tick is centred at 40 + 32 = 72 on both axes. The disc below then reaches from 60 to 84
    // and the 28 px mark from 58 to 86: past the logo's 80 but inside the 96 px canvas.
    const QPointF tick(size / 2.0 + 32, size / 2.0 + 32);
    painter.setPen(Qt::NoPen);
    // A disc in the window's colour goes under the mark, so the logo does not show through the
    // mark's transparent parts.
    painter.setBrush(palette::windowBackground());
    painter.drawEllipse(tick, 12, 12);
    QPixmap mark = Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), 28);
    QPainter tint(&mark);
    // SourceIn keeps the mark's alpha and replaces its colour, so filling the whole rectangle
    // paints only the symbol's shape.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(mark.rect(), palette::green());
    // Painting on the pixmap has to finish before another painter draws it.
    tint.end();
    painter.drawPixmap(QPointF(tick.x() - 14, tick.y() - 14), mark);
    return canvas;
}

}  // namespace

CompleteStepView::CompleteStepView(OnboardingState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("CompleteStepView"));
    QVBoxLayout* column = onboarding_style::stepColumn(this, onboardingStepSpacing(OnboardingStep::complete));
    auto* image = new QLabel(this);
    image->setPixmap(completionBadge());
    column->addWidget(image, 0, Qt::AlignHCenter);
    column->addWidget(onboarding_style::stepTitle(uiText("onboarding.complete.title"), 28, this));
    column->addWidget(onboarding_style::centered(onboarding_style::stepSubtitle(uiText("onboarding.complete.subtitle"), 15, this)));

    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("checklist"));
    m_list = new QVBoxLayout(m_box);
    m_list->setSpacing(12);
    onboarding_style::makeCard(m_box, 1.0, 16);
    column->addWidget(onboarding_style::centered(m_box));

    QLabel* note = textLabel(uiText("onboarding.complete.restart_software"), 13, QFont::Normal, this, palette::orange());
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignCenter);
    note->setContentsMargins(0, 8, 0, 0);
    column->addWidget(note);

    connect(&m_state, &OnboardingState::changed, this, &CompleteStepView::refresh);
    // The signal reports later changes only, so the first list is built here, once m_box and
    // m_list exist.
    refresh();
}

void CompleteStepView::refresh() {
    struct Line {
        bool ticked;
        const char* key;
    };
    // The browser, file-manager and project lines are present in every case, the two editor lines
    // only when selected: three lines with no editor chosen, five with both.
    QList<Line> wanted;
    SetupManager& setup = m_state.setup();
    if (m_state.selectedNLEs.contains(QLatin1String(OnboardingState::kPremiereCode)))
        wanted.append({setup.isPremierePluginInstalled(), "onboarding.complete.premiere_check"});
    if (m_state.selectedNLEs.contains(QLatin1String(OnboardingState::kResolveCode)))
        wanted.append({setup.isResolveScriptingAvailable(), "onboarding.complete.resolve_check"});
    // Ticked whenever a version was recorded, even after a failed connection check: the text
    // says the extension was set up, not that it answered. Without one carried, the line says so.
    if (setup.isChromeExtensionBundled())
        wanted.append({setup.installedChromeExtensionVersion().has_value(), "onboarding.complete.chrome_check"});
    else
        wanted.append({false, "onboarding.complete.chrome_not_included"});
    wanted.append({m_state.finderExtensionEnabled, "onboarding.complete.finder_check"});
    wanted.append({!m_state.appState().config().projectRoots.isEmpty(), "onboarding.complete.project_check"});

    // The sizes are compared first, which keeps the index into m_lines in range. A row counts as
    // unchanged when its tick and its text key, kept as the object name, match at the same
    // position.
    bool same = wanted.size() == m_lines.size();
    for (qsizetype i = 0; same && i < wanted.size(); ++i)
        same = m_lines[i]->isCompleted() == wanted[i].ticked && m_lines[i]->objectName() == QLatin1String(wanted[i].key);
    if (same) return;
    // A deleted widget leaves its layout by itself, so m_list needs no clean-up; m_lines does, or
    // it would keep dangling pointers.
    qDeleteAll(m_lines);
    m_lines.clear();
    for (const Line& line : wanted) {
        auto* item = new CompletionCheckItem(line.ticked, uiText(QLatin1String(line.key)), m_box);
        // The next refresh reads the key back from here to tell which line this row shows.
        item->setObjectName(QLatin1String(line.key));
        m_list->addWidget(item);
        m_lines.append(item);
    }
}

}  // namespace kestrune
