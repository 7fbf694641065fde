/*
 * Draws one card for the Premiere Pro panel and one for the browser extension, with a line below
 * for the last install's error or success. The constructor builds every widget once, and redraw()
 * then sets texts, colours and visibility from the update manager, the setup manager and three
 * members about the current run. A click starts the shared installer; its signals change those
 * members and call redraw() again. No switches are registered and load() is not overridden, so a
 * fresh look at the installed versions needs a call to redraw().
 */
#include "ui/settings/PluginUpdateSection.h"

#include "app/UpdateManager.h"
#include "projects/SetupManager.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/settings/PluginInstaller.h"
#include "ui/settings/SettingsView.h"
#include "ui/common/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

const QColor kPluginRed(0xff, 0x3b, 0x30);

// The id selector keeps the background on the card itself; without it the rule would also reach
// the labels and buttons inside.
QWidget* card(QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("pluginCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#pluginCard { background: %1; border-radius: 6px; }").arg(kestrune::palette::controlBackground().name()));
    return card;
}

// Changes the text colour alone: the label's palette is copied, one role is replaced and the copy
// is set back.
void colour(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

}  // namespace

// The context's updates and setup pointers are dereferenced here, so both must be set before this
// section is built. They and the installer are kept as references and must outlive it.
PluginUpdateSection::PluginUpdateSection(SettingsView& view, PluginInstaller& installer, QWidget* parent)
    : SettingsSection(Card::faint, parent),
      m_updates(*view.context().updates),
      m_setup(*view.context().setup),
      m_installer(installer) {
    setObjectName(QStringLiteral("PluginUpdateSection"));
    addTitle(uiText("settings.plugin_updates"));

    QWidget* premiere = card(this);
    auto* premiereRow = new QHBoxLayout(premiere);
    premiereRow->setContentsMargins(8, 8, 8, 8);
    premiereRow->setSpacing(8);
    premiereRow->addWidget(symbolLabel(QStringLiteral("film.fill"), 16, premiere, QColor(0xAF, 0x52, 0xDE)));
    auto* premiereText = new QVBoxLayout;
    premiereText->setSpacing(2);
    premiereText->addWidget(label(uiText("Premiere Pro Plugin"), 12, QFont::Medium, QColor(), premiere));
    // Created empty, as are the other status labels and the update button; redraw() supplies the
    // words.
    m_premiereStatus = label(QString(), 10, QFont::Normal, QColor(), premiere);
    premiereText->addWidget(m_premiereStatus);
    premiereRow->addLayout(premiereText, 1);
    m_spinner = spinner(60, premiere);
    premiereRow->addWidget(m_spinner);
    m_updateButton = smallButton(QString(), premiere, true);
    premiereRow->addWidget(m_updateButton);
    m_premiereCheck = symbolLabel(QStringLiteral("checkmark.circle.fill"), 16, premiere, kSystemGreen);
    premiereRow->addWidget(m_premiereCheck);
    body()->addWidget(premiere);

    QWidget* chrome = card(this);
    auto* chromeRow = new QHBoxLayout(chrome);
    chromeRow->setContentsMargins(8, 8, 8, 8);
    chromeRow->setSpacing(8);
    chromeRow->addWidget(symbolLabel(QStringLiteral("globe"), 16, chrome, QColor(0x00, 0x7A, 0xFF)));
    auto* chromeText = new QVBoxLayout;
    chromeText->setSpacing(2);
    chromeText->addWidget(label(uiText("settings.chrome_extension"), 12, QFont::Medium, QColor(), chrome));
    m_chromeStatus = label(QString(), 10, QFont::Normal, QColor(), chrome);
    chromeText->addWidget(m_chromeStatus);
    chromeRow->addLayout(chromeText, 1);
    m_instructions = new QPushButton(uiText("settings.instructions"), chrome);
    chromeRow->addWidget(m_instructions);
    body()->addWidget(chrome);

    m_error = label(QString(), 10, QFont::Normal, kPluginRed, this);
    m_error->setWordWrap(true);
    body()->addWidget(m_error);
    m_success = new QWidget(this);
    auto* successRow = new QHBoxLayout(m_success);
    successRow->setContentsMargins(0, 0, 0, 0);
    successRow->setSpacing(4);
    successRow->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), 12, m_success, kSystemGreen));
    successRow->addWidget(label(uiText("settings.plugin_updated"), 10, QFont::Normal, kSystemGreen, m_success), 1);
    body()->addWidget(m_success);

    // The result of start() can be ignored: a refused start emits no signal, so the card stays as
    // it was.
    connect(m_updateButton, &QPushButton::clicked, this, [this] { m_installer.start(); });
    connect(m_instructions, &QPushButton::clicked, this, [this] { (void)m_setup.openChromeExtensionFolder(); });
    // A new run wipes the previous outcome, so an old error or success line does not stand beside
    // the spinner. When the run ends, the outcome is left for finished, which follows directly.
    connect(&m_installer, &PluginInstaller::runningChanged, this, [this](bool running) {
        if (running) {
            m_updateError.reset();
            m_updateSuccess = false;
        }
        m_isUpdating = running;
        redraw();
    });
    // Error and success are set from the same value, so the two lines are never shown together.
    connect(&m_installer, &PluginInstaller::finished, this, [this](const std::optional<QString>& error) {
        m_updateError = error;
        m_updateSuccess = !error;
        redraw();
    });
    redraw();
}

// Every widget that can change is set on every call, whatever it showed before, so calls may come
// in any order and as often as needed.
void PluginUpdateSection::redraw() {
    const PluginUpdateInfo info = m_updates.pluginUpdateInfo();
    // The order of the tests matters: an installed version is shown even if the program carries no
    // panel. Orange is kept for the case the user can act on, a panel that is carried but not
    // installed.
    if (info.installedPremiereVersion) {
        m_premiereStatus->setText(uiFormat("settings.installed_version %@", {*info.installedPremiereVersion}));
        colour(m_premiereStatus, kestrune::palette::secondaryText());
    } else if (!m_setup.isPremierePluginBundled()) {
        m_premiereStatus->setText(uiText("settings.not_included"));
        colour(m_premiereStatus, kestrune::palette::secondaryText());
    } else {
        m_premiereStatus->setText(uiText("settings.not_installed"));
        colour(m_premiereStatus, kSystemOrange);
    }
    const bool updatable = info.premierePluginUpdateAvailable;
    // Two different questions: m_isUpdating follows this section's installer, while isRunning()
    // covers the whole program. With an install started elsewhere, the button stays visible but
    // disabled, and no spinner appears.
    const bool busy = m_isUpdating || PluginInstaller::isRunning();
    // Spinner and button take turns in the same place, and both are hidden when there is nothing
    // to update.
    m_spinner->setVisible(updatable && m_isUpdating);
    m_updateButton->setVisible(updatable && !m_isUpdating);
    m_updateButton->setText(uiFormat("settings.update_to %@", {info.bundledPremiereVersion.value_or(QString())}));
    m_updateButton->setEnabled(!busy);
    // Needs an installed version as well: with no update and nothing installed, neither button nor
    // check mark is shown.
    m_premiereCheck->setVisible(!updatable && info.installedPremiereVersion.has_value());

    if (info.installedChromeVersion) {
        m_chromeStatus->setText(uiFormat("settings.installed_version %@", {*info.installedChromeVersion}));
        colour(m_chromeStatus, kestrune::palette::secondaryText());
    } else if (!m_setup.isChromeExtensionBundled()) {
        m_chromeStatus->setText(uiText("settings.not_included"));
        colour(m_chromeStatus, kestrune::palette::secondaryText());
    } else {
        m_chromeStatus->setText(uiText("settings.not_installed_manual"));
        colour(m_chromeStatus, kSystemOrange);
    }
    // The extension has no install button, so the instructions, which open its folder, are offered
    // only while an update is available.
    m_instructions->setVisible(info.chromeExtensionUpdateAvailable);

    m_error->setText(m_updateError.value_or(QString()));
    m_error->setVisible(m_updateError.has_value());
    m_success->setVisible(m_updateSuccess);
}

}  // namespace kestrune
