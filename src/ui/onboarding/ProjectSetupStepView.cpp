/*
 * Builds the page for choosing a project folder and keeps it in step with the shared
 * OnboardingState. The browse button only asks the state to select a root; the path, the scan flag
 * and the error are read back from the state in refresh, which runs once at the end of
 * construction and again on each changed signal. The view holds a reference to the state, so the
 * state must outlive it.
 */
#include "ui/onboarding/ProjectSetupStepView.h"

#include "ui/common/Labels.h"
#include "ui/common/PathField.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// Centres the line by putting equal stretches on both sides of the leading widget and the text.
// The new row becomes the parent of leading, so callers can pass a widget without a parent and
// need not delete it.
QWidget* statusRow(QWidget* leading, const QString& text, const QColor& colour, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addStretch(1);
    leading->setParent(row);
    line->addWidget(leading);
    line->addWidget(textLabel(text, 13, QFont::Normal, row, colour));
    line->addStretch(1);
    return row;
}

}  // namespace

ProjectSetupStepView::ProjectSetupStepView(OnboardingState& state, QWidget* parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("ProjectSetupStepView"));
    QVBoxLayout* column = onboarding_style::stepColumn(this, onboardingStepSpacing(OnboardingStep::projectSetup));
    column->addWidget(onboarding_style::stepIcon(QStringLiteral("folder.fill.badge.plus"), palette::brandSandyClay(), this));
    column->addWidget(onboarding_style::stepTitle(uiText("onboarding.project.title"), 24, this));
    column->addWidget(onboarding_style::centered(onboarding_style::stepSubtitle(uiText("onboarding.project.subtitle"), 14, this)));

    auto* box = new QWidget(this);
    box->setFixedWidth(400);
    auto* items = new QVBoxLayout(box);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(12);
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(8);
    m_field = new PathField(box);
    m_field->setObjectName(QStringLiteral("folderField"));
    m_field->setPlaceholderText(uiText("onboarding.project.folder_field"));
    folderRow->addWidget(m_field, 1);
    m_browse = new QPushButton(uiText("common.browse"), box);
    m_browse->setObjectName(QStringLiteral("browseButton"));
    // Nothing is written to the field here; a new path shows up when refresh runs.
    connect(m_browse, &QPushButton::clicked, this, [this] { m_state.selectProjectRoot(window()); });
    folderRow->addWidget(m_browse);
    items->addLayout(folderRow);

    m_scanning = statusRow(new Spinner(14), uiText("onboarding.project.scanning"), palette::secondaryText(), box);
    m_scanning->setObjectName(QStringLiteral("scanningRow"));
    items->addWidget(m_scanning);
    m_selected = statusRow(symbolLabel(QStringLiteral("checkmark.circle.fill"), 14, nullptr, palette::green()),
                           uiText("onboarding.project.folder_selected"), palette::green(), box);
    m_selected->setObjectName(QStringLiteral("selectedRow"));
    items->addWidget(m_selected);
    m_error = onboarding_style::errorLine(box);
    m_error->setObjectName(QStringLiteral("projectRootError"));
    items->addWidget(m_error);
    QLabel* note = onboarding_style::stepSubtitle(uiText("onboarding.project.add_later"), 12, box);
    items->addWidget(onboarding_style::centered(note));
    column->addWidget(onboarding_style::centered(box));

    connect(&m_state, &OnboardingState::changed, this, &ProjectSetupStepView::refresh);
    // The widgets that refresh touches exist by now; this first call also hides the status rows
    // that do not apply yet.
    refresh();
}

void ProjectSetupStepView::refresh() {
    m_field->setPath(m_state.projectRoot);
    m_scanning->setVisible(m_state.isScanning);
    // A failed save takes the confirmation's place: the root is only in memory.
    const bool failed = !m_state.isScanning && m_state.projectRootError.has_value();
    // The text may be set while the line stays hidden, as during a scan; without an error it is
    // empty.
    m_error->setText(m_state.projectRootError.value_or(QString()));
    m_error->setVisible(failed);
    // At most one of the three rows shows: a scan hides the other two, and a failure hides the
    // confirmation. With no root, no scan and no error, all three are hidden.
    m_selected->setVisible(!m_state.isScanning && !failed && !m_state.projectRoot.isEmpty());
}

}  // namespace kestrune
