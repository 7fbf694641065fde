/*
 * Edits the API key and shows how its test went, while the key and the connection status live in
 * the SettingsView. Typing, the end of editing and the test button each call the view; its signals
 * bring back a loaded key, a failed save or a changed status. load() fills the same widgets from a
 * whole SettingsState, and showStatus draws the header badge for both routes.
 */
#include "ui/settings/ClaudeClassificationSection.h"

#include "ui/common/Labels.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/settings/SettingsView.h"
#include "ui/common/SystemColors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestrune {

namespace {
// Shared by the save-failure line and the failed badge.
const QColor kKeyTestRed(0xff, 0x3b, 0x30);
}  // namespace

ClaudeClassificationSection::ClaudeClassificationSection(SettingsView& view, QWidget* parent)
    : SettingsSection(Card::faint, parent), m_view(view) {
    setObjectName(QStringLiteral("ClaudeClassificationSection"));
    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(label(uiText("settings.claude_classification"), 13, QFont::DemiBold, QColor(), this));
    titleRow->addStretch(1);
    // The badge groups spinner, symbol and text in one widget; showStatus decides which of them
    // are seen.
    m_badge = new QWidget(this);
    auto* badge = new QHBoxLayout(m_badge);
    badge->setContentsMargins(0, 0, 0, 0);
    badge->setSpacing(4);
    m_badgeSpinner = new Spinner(10, m_badge);
    m_badgeSpinner->setObjectName(QStringLiteral("badgeSpinner"));
    m_badgeSpinner->hide();
    m_badgeSymbol = new QLabel(m_badge);
    m_badgeSymbol->setObjectName(QStringLiteral("badgeSymbol"));
    m_badgeText = label(QString(), 9, QFont::Normal, QColor(), m_badge);
    m_badgeText->setWordWrap(false);
    badge->addWidget(m_badgeSpinner);
    badge->addWidget(m_badgeSymbol);
    badge->addWidget(m_badgeText);
    titleRow->addWidget(m_badge);
    header->addLayout(titleRow);
    addNote(uiText("settings.claude_description"), 10, header);
    body()->addLayout(header);
    addToggle(uiText("settings.use_claude"), SettingsFlag::useClaudeClassification);

    // The key field, test button and hints sit in one block, so that switching the feature off
    // hides them together.
    m_keyBlock = new QWidget(this);
    auto* block = new QVBoxLayout(m_keyBlock);
    block->setContentsMargins(0, 4, 0, 0);
    block->setSpacing(4);
    block->addWidget(secondary(uiText("settings.api_key"), 11, m_keyBlock));
    auto* row = new QHBoxLayout;
    m_key = new QLineEdit(m_keyBlock);
    m_key->setEchoMode(QLineEdit::Password);
    m_key->setPlaceholderText(uiText("settings.api_key_placeholder"));
    m_test = new QPushButton(uiText("settings.test_connection"), m_keyBlock);
    row->addWidget(m_key, 1);
    row->addWidget(m_test);
    block->addLayout(row);
    m_saveFailed = label(uiText("settings.api_key_save_failed"), 10, QFont::Normal, kKeyTestRed, m_keyBlock);
    m_saveFailed->setWordWrap(true);
    m_saveFailed->hide();
    block->addWidget(m_saveFailed);
    block->addWidget(secondary(uiText("settings.api_key_hint"), 9, m_keyBlock));
    body()->addWidget(m_keyBlock);

    // textEdited follows the user's typing and not setText, so a key filled in by the code does
    // not come back as an edit. The test button follows the text: an empty key cannot be tested.
    connect(m_key, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_view.apiKeyEdited(text);
        m_test->setEnabled(!text.isEmpty());
    });
    // Typing has already passed the text to the view, so the commit needs no argument.
    // editingFinished comes with Return or when the field loses focus.
    connect(m_key, &QLineEdit::editingFinished, this, [this] { m_view.commitApiKey(); });
    connect(m_test, &QPushButton::clicked, this, [this] { m_view.testConnection(); });
    connect(&view, &SettingsView::apiKeyLoaded, this, [this](const QString& key) {
        // Keeps the field's other signals, such as textChanged, quiet while a key that came from
        // the view is filled in.
        const QSignalBlocker blocker(m_key);
        m_key->setText(key);
        m_test->setEnabled(!key.isEmpty());
    });
    // The signal's value becomes the line's visibility, so a false hides the message again.
    connect(&view, &SettingsView::apiKeyFailed, m_saveFailed, &QWidget::setVisible);
    connect(&view, &SettingsView::connectionStatusChanged, this,
            [this] { showStatus(m_view.state().claudeConnectionStatus); });
    // Covers the user's own toggle; load() sets the same visibility from the stored state.
    connect(this, &SettingsSection::flagEdited, this, [this](SettingsFlag flag, bool value) {
        if (flag == SettingsFlag::useClaudeClassification) m_keyBlock->setVisible(value);
    });
}

void ClaudeClassificationSection::load(const SettingsState& state) {
    SettingsSection::load(state);
    m_keyBlock->setVisible(state.useClaudeClassification);
    const QSignalBlocker blocker(m_key);
    // Unchanged text is left alone, because setText would move the cursor and drop the selection
    // and undo history.
    if (m_key->text() != state.claudeAPIKey) m_key->setText(state.claudeAPIKey);
    m_test->setEnabled(!state.claudeAPIKey.isEmpty());
    showStatus(state.claudeConnectionStatus);
}

// Defined here because turning a Spinner* into a QWidget* needs the full Spinner type, which the
// header only declares.
QWidget* ClaudeClassificationSection::badgeSpinner() const { return m_badgeSpinner; }

// The spinner shows during a test and the symbol after a result, so the two do not appear
// together. With an unknown status both are hidden and the text is empty, which leaves the badge
// blank.
void ClaudeClassificationSection::showStatus(const ClaudeConnectionStatus& status) {
    using Kind = ClaudeConnectionStatus::Kind;
    // A copy: the colours chosen below take effect when setPalette hands it back. The unknown case
    // keeps the earlier colour, which an empty text does not show.
    QPalette palette = m_badgeText->palette();
    m_badgeSpinner->setVisible(status.kind == Kind::testing);
    m_badgeSymbol->setVisible(status.kind == Kind::connected || status.kind == Kind::failed);
    switch (status.kind) {
    case Kind::unknown:
        m_badgeSymbol->clear();
        m_badgeText->clear();
        break;
    case Kind::testing:
        m_badgeSymbol->clear();
        m_badgeText->setText(uiText("settings.connection.testing"));
        palette.setColor(QPalette::WindowText, kestrune::palette::secondaryText());
        break;
    case Kind::connected:
        setSymbol(m_badgeSymbol, QStringLiteral("checkmark.circle.fill"), 10, kSystemGreen);
        m_badgeText->setText(uiText("settings.connection.connected"));
        palette.setColor(QPalette::WindowText, kSystemGreen);
        break;
    case Kind::failed:
        setSymbol(m_badgeSymbol, QStringLiteral("xmark.circle.fill"), 10, kKeyTestRed);
        m_badgeText->setText(uiText("settings.connection.failed"));
        palette.setColor(QPalette::WindowText, kKeyTestRed);
        break;
    }
    m_badgeText->setPalette(palette);
    // Room for the whole text, whatever the header's width was laid out for before.
    m_badgeText->setMinimumWidth(m_badgeText->fontMetrics().horizontalAdvance(m_badgeText->text()) + 2);
}

}  // namespace kestrune
