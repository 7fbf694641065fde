/*
 * Lays out switches bound to settings flags, with a coloured dot and a line of text for the
 * Resolve bridge between them. The switches follow the settings state, whereas the bridge's
 * condition is asked afresh through two functions taken from the view's context, each time
 * readBridge runs.
 */
#include "ui/settings/WindowBehaviorSection.h"

#include "ui/common/Text.h"
#include "ui/settings/SettingsView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>

namespace kestrune {

WindowBehaviorSection::WindowBehaviorSection(SettingsView& view, QWidget* parent)
    : SettingsSection(Card::faint, parent),
      m_isBridgeRunning(view.context().isBridgeRunning),
      m_isBridgeIncluded(view.context().isBridgeIncluded) {
    setObjectName(QStringLiteral("WindowBehaviorSection"));
    addTitle(uiText("settings.window_behavior"));
    addToggle(uiText("settings.show_popup"), SettingsFlag::showPopupAfterDownload);
    addToggle(uiText("settings.petal_animation"), SettingsFlag::showPetalAnimation);
    addToggle(uiText("settings.bring_premiere"), SettingsFlag::bringPremiereToFront);
    addToggle(uiText("settings.auto_open_bridge"), SettingsFlag::autoOpenBridgePanel);
    body()->addWidget(divider(this));
    body()->addWidget(label(uiText("DaVinci Resolve"), 13, QFont::DemiBold, QColor(), this));
    addToggle(uiText("settings.bring_resolve"), SettingsFlag::bringResolveToFront);
    addToggle(uiText("settings.resolve_auto_import"), SettingsFlag::resolveAutoImport);
    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    m_dot = new QLabel(this);
    m_dot->setFixedSize(8, 8);
    status->addWidget(m_dot);
    m_bridgeText = secondary(QString(), 10, this);
    status->addWidget(m_bridgeText, 1);
    body()->addLayout(status);
    body()->addWidget(divider(this));
    addToggle(uiText("settings.start_at_login"), SettingsFlag::startAtLogin);

    // Comes after the layout because readBridge writes to the dot and the text, which must exist
    // by then.
    connect(this, &SettingsSection::flagEdited, this, [this] { readBridge(); });
    readBridge();
}

void WindowBehaviorSection::load(const SettingsState& state) {
    SettingsSection::load(state);
    readBridge();
}

// The bridge can start or stop while the section is hidden, with no settings change to trigger a
// new reading.
void WindowBehaviorSection::showEvent(QShowEvent* event) {
    SettingsSection::showEvent(event);
    readBridge();
}

// A bridge that cannot run because this installation lacks its script is said to be missing,
// as the panel and extension entries say, not merely stopped.
void WindowBehaviorSection::readBridge() {
    // Calling an empty std::function throws, so it is tested first; without one the bridge counts
    // as stopped.
    m_running = m_isBridgeRunning && m_isBridgeRunning();
    // A running bridge counts as included without asking, and so does one nobody can be asked
    // about. "Not included" therefore needs a bridge that is not running and a function that
    // answers false.
    const bool included = m_running || !m_isBridgeIncluded || m_isBridgeIncluded();
    // A radius of 4 on the 8 by 8 label turns the square into a round dot.
    m_dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;")
                             .arg(m_running ? QStringLiteral("#34c759") : QStringLiteral("#8e8e93")));
    m_bridgeText->setText(uiText(m_running  ? "settings.resolve_bridge.running"
                                 : included ? "settings.resolve_bridge.stopped"
                                            : "settings.resolve_bridge.not_included"));
}

}  // namespace kestrune
