/*
 * Offers two actions, each as a row of text with a button: resetting the setup and reinstalling
 * the panel. Reinstalling is handed to the shared installer, whose running state also switches the
 * button. Resetting asks for confirmation first and then goes through the setup object of the
 * view's context, which must not be null when this section is built.
 */
#include "ui/settings/SetupSection.h"

#include "projects/SetupManager.h"
#include "ui/common/ConfirmationSheet.h"
#include "ui/common/Text.h"
#include "ui/settings/PluginInstaller.h"
#include "ui/settings/SettingsView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

SetupSection::SetupSection(SettingsView& view, PluginInstaller& installer, QWidget* parent)
    : SettingsSection(Card::faint, parent), m_view(view) {
    setObjectName(QStringLiteral("SetupSection"));
    addTitle(uiText("Setup"));
    // Returns the button so that each row's action can be connected below. The texts take the
    // spare width, which pushes the button to the right edge.
    const auto addRow = [this](const char* title, const char* description, const char* button) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(uiText(title), 12, QFont::Normal, QColor(), this));
        texts->addWidget(secondary(uiText(description), 10, this));
        row->addLayout(texts, 1);
        auto* action = new QPushButton(uiText(button), this);
        row->addWidget(action);
        body()->addLayout(row);
        return action;
    };
    m_reset = addRow("settings.rerun_onboarding", "settings.rerun_onboarding_description", "settings.reset_setup");
    body()->addWidget(divider(this));
    // Without a panel carried there is nothing to reinstall: the row says so instead.
    const bool carried = view.context().setup->isPremierePluginBundled();
    m_reinstall = addRow("settings.reinstall_plugin",
                         carried ? "settings.reinstall_plugin_description" : "settings.not_included", "settings.reinstall");

    // Sets the state at the start, since an installation may already be running when the tab is
    // built; the signal below covers later changes. Both test `carried`, so the end of a run
    // cannot enable a button with nothing to install.
    m_reinstall->setEnabled(carried && !PluginInstaller::isRunning());
    connect(&installer, &PluginInstaller::runningChanged, m_reinstall,
            [this, carried](bool running) { m_reinstall->setEnabled(carried && !running); });
    connect(m_reinstall, &QPushButton::clicked, &installer, [&installer] { installer.start(); });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        if (m_confirmation) return;
        // The sheet belongs to the whole view, not to this section.
        m_confirmation = new ConfirmationSheet(uiText("settings.reset_setup_title"), uiText("settings.reset_setup_message"),
                                               uiText("settings.reset"), uiText("common.cancel"), true, &m_view);
        connect(m_confirmation, &ConfirmationSheet::confirmed, this, [this] {
            // Reset before the onboarding is shown, so that it starts from the cleared state.
            m_view.context().setup->resetOnboarding();
            if (m_view.context().showOnboarding) m_view.context().showOnboarding();
        });
    });
}

}  // namespace kestrune
