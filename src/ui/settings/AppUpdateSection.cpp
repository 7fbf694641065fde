/*
 * Shows the running version and turns the updater's signals into a single outcome line. The
 * constructor builds the widgets, connects them, and then shows what is already known: a feed
 * problem or an update found earlier. Results pass through showOutcome, and showUpdate adds the
 * download button on top of it. The automatic switch reads and writes the UpdateManager directly.
 */
#include "ui/settings/AppUpdateSection.h"

#include "app/UpdateManager.h"
#include "app/Updater.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/settings/SettingsView.h"
#include "ui/common/SystemColors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace kestrune {

// The context's updates pointer is dereferenced here, so it must be set, and the manager must
// outlive the section. openUrl may be empty; the download click tests it.
AppUpdateSection::AppUpdateSection(SettingsView& view, QWidget* parent)
    : SettingsSection(Card::faint, parent), m_updates(*view.context().updates), m_openUrl(view.context().openUrl) {
    setObjectName(QStringLiteral("AppUpdateSection"));
    auto* header = new QHBoxLayout;
    header->addWidget(label(uiText("settings.app_updates"), 13, QFont::DemiBold, QColor(), this));
    header->addStretch(1);
    m_version = secondary(uiFormat("v%@ (%@)", {m_updates.currentVersion(), m_updates.buildNumber()}), 11, this);
    m_version->setWordWrap(false);
    header->addWidget(m_version);
    body()->addLayout(header);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_outcome = secondary(QString(), 11, this);
    row->addWidget(m_outcome, 1);
    m_download = new QPushButton(uiText("settings.open_download_page"), this);
    m_download->hide();
    row->addWidget(m_download);
    m_check = new QPushButton(uiText("settings.check_updates"), this);
    row->addWidget(m_check);
    body()->addLayout(row);

    m_automatic = new QCheckBox(uiText("settings.auto_check_updates"), this);
    QFont font = m_automatic->font();
    font.setPixelSize(11);
    m_automatic->setFont(font);
    // Set before toggled is connected, so showing the stored value does not write it back.
    m_automatic->setChecked(m_updates.automaticUpdatesEnabled());
    body()->addWidget(m_automatic);

    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) { m_updates.setAutomaticUpdatesEnabled(on); });
    connect(m_check, &QPushButton::clicked, this, [this] {
        if (!m_updates.updater().feedProblem().isEmpty()) return;
        // Shown before the check starts, so that an answer arriving during the call is not
        // overwritten by "checking".
        showOutcome(uiText("settings.update.checking"));
        m_updates.checkForUpdates();
    });
    Updater& updater = m_updates.updater();
    connect(&updater, &Updater::didFindValidUpdate, this, &AppUpdateSection::showUpdate);
    connect(&updater, &Updater::didNotFindUpdate, this,
            [this] { showOutcome(uiText("settings.update.up_to_date"), kSystemGreen); });
    connect(&updater, &Updater::didFailToCheck, this, [this](const QString& error) {
        showOutcome(uiFormat("settings.update.failed %@", {error}), QColor(0xff, 0x3b, 0x30));
    });
    connect(m_download, &QPushButton::clicked, this, [this] {
        // The address is tested again at the click, by the same rule that decides whether the
        // button is visible.
        if (m_openUrl && Updater::isAllowedFeedUrl(QUrl(m_downloadUrl))) m_openUrl(m_downloadUrl);
    });

    // A feed problem takes precedence over an update found earlier: the outcome line then gives
    // the reason and no download is offered.
    if (!updater.feedProblem().isEmpty()) {
        showOutcome(uiFormat("settings.update.off %@", {updater.feedProblem()}));
        // Without a feed nothing is checked, by hand or automatically.
        m_check->setEnabled(false);
        m_automatic->setEnabled(false);
    } else if (m_updates.availableUpdate()) {
        showUpdate(*m_updates.availableUpdate());
    }
}

// Hides the download button each time, so a later "checking" or failure line does not keep the
// button of an older result. An invalid colour, the default argument, selects the secondary text
// colour.
void AppUpdateSection::showOutcome(const QString& text, const QColor& color) {
    m_download->hide();
    m_outcome->setText(text);
    QPalette palette = m_outcome->palette();
    palette.setColor(QPalette::WindowText, color.isValid() ? color : kestrune::palette::secondaryText());
    m_outcome->setPalette(palette);
}

void AppUpdateSection::showUpdate(const AppcastItem& item) {
    // Must come before setVisible below, because showOutcome hides the button.
    showOutcome(uiFormat("settings.update.available %@", {item.displayVersion}), kestrune::palette::accent());
    m_downloadUrl = item.downloadUrl;
    // The opener takes any scheme: only a web address the feed rules accept gets a button.
    m_download->setVisible(Updater::isAllowedFeedUrl(QUrl(item.downloadUrl)));
}

}  // namespace kestrune
