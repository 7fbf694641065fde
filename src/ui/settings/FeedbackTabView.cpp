/*
 * Puts a picker for the kind of feedback above a stack of three pages: the form, a spinner and a
 * thank-you. What is shown follows from one state, and setSendState is where it changes:
 * sendFeedback sets it to sending and hands the fields to FeedbackSender, whose outcome then sets
 * success or error. An error leads back to the form with the typed text still in it, since only
 * the button on the thank-you page clears the fields. The constructor builds all three pages
 * before it first sets the state, because setting it touches the stack, the picker, the error line
 * and the send button.
 */
#include "ui/settings/FeedbackTabView.h"

#include "app/AppState.h"
#include "ui/common/Labels.h"
#include "ui/common/SegmentedControl.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestrune {

namespace {


QString typeTextKey(FeedbackType type) {
    return type == FeedbackType::featureRequest ? QStringLiteral("settings.feedback.feature_request")
                                                : QStringLiteral("settings.feedback.report_bug");
}

QString typeSymbol(FeedbackType type) {
    return type == FeedbackType::featureRequest ? QStringLiteral("lightbulb.fill") : QStringLiteral("ladybug.fill");
}

// Turns a failed outcome into the key of its text. sendFeedback handles success before it gets
// here; the case is listed so that the switch names each outcome without a default, which lets a
// compiler warn when a new one is added. Whatever has no text of its own falls through to the
// general send_failed.
QString outcomeTextKey(FeedbackSender::Outcome outcome) {
    switch (outcome) {
    case FeedbackSender::Outcome::rateLimited: return QStringLiteral("settings.feedback.error.rate_limit");
    case FeedbackSender::Outcome::network: return QStringLiteral("settings.feedback.error.network");
    case FeedbackSender::Outcome::success:
    case FeedbackSender::Outcome::sendFailed: break;
    }
    return QStringLiteral("settings.feedback.error.send_failed");
}

// A small caption above its field. The layout is created without a parent, so the caller has to
// add it to another layout, which then owns it.
QVBoxLayout* group(const QString& labelKey, QWidget* field, QWidget* parent) {
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(SettingsSection::secondary(uiText(labelKey), 11, parent));
    column->addWidget(field);
    return column;
}

}  // namespace

FeedbackTabView::FeedbackTabView(AppState& state, FeedbackSenderOptions options, QWidget* parent)
    : SettingsSection(Card::faint, parent), m_state(state), m_options(std::move(options)) {
    setObjectName(QStringLiteral("FeedbackTabView"));
    body()->setSpacing(12);
    addTitle(uiText("settings.feedback"));
    addNote(uiText("settings.feedback.description"), 11);
    m_picker = new SegmentedControl(this);
    // Segments are added in the order of allFeedbackTypes, and the handler below looks the clicked
    // index up in the same list: 0 is featureRequest, 1 is bugReport.
    for (FeedbackType type : allFeedbackTypes()) m_picker->addSegment(uiText(typeTextKey(type)), Symbols::icon(typeSymbol(type)));
    // Matches the initial value of m_type; a different starting segment needs a different initial
    // type too.
    m_picker->setCurrentIndex(0);
    body()->addWidget(m_picker, 0, Qt::AlignLeft);
    connect(m_picker, &SegmentedControl::activated, this, [this](int index) { m_type = allFeedbackTypes().at(index); });

    m_parts = new QStackedWidget(this);
    m_form = buildForm();
    m_sending = buildSending();
    m_success = buildSuccess();
    m_parts->addWidget(m_form);
    m_parts->addWidget(m_sending);
    m_parts->addWidget(m_success);
    body()->addWidget(m_parts);
    // The default state is idle: it shows the form, hides the error line and, with the fields
    // still empty, disables the send button.
    setSendState({});
}

QWidget* FeedbackTabView::buildForm() {
    auto* form = new QWidget(this);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_name = new QLineEdit(form);
    m_name->setPlaceholderText(uiText("settings.feedback.name_placeholder"));
    column->addLayout(group("settings.feedback.name", m_name, form));
    m_email = new QLineEdit(form);
    m_email->setPlaceholderText(uiText("settings.feedback.email_placeholder"));
    column->addLayout(group("settings.feedback.email", m_email, form));
    m_message = new QPlainTextEdit(form);
    QFont font = m_message->font();
    font.setPixelSize(12);
    m_message->setFont(font);
    m_message->setMinimumHeight(80);
    m_message->setMaximumHeight(120);
    column->addLayout(group("settings.feedback.message", m_message, form));

    m_errorLine = new QWidget(form);
    m_errorLine->setObjectName(QStringLiteral("feedbackError"));
    // A plain QWidget paints a style sheet background only with this attribute.
    m_errorLine->setAttribute(Qt::WA_StyledBackground);
    QColor tint = kestrune::palette::brandBurntPeach();
    tint.setAlphaF(0.1);
    // The selector uses the object name so that the icon and text inside the line don't get the
    // background as well. HexArgb keeps the alpha of 0.1, which the default colour name would
    // drop.
    m_errorLine->setStyleSheet(QStringLiteral("#feedbackError { background: %1; border-radius: 6px; }").arg(tint.name(QColor::HexArgb)));
    auto* errorRow = new QHBoxLayout(m_errorLine);
    errorRow->setContentsMargins(8, 8, 8, 8);
    errorRow->setSpacing(6);
    auto* warning = new QLabel(m_errorLine);
    warning->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 12));
    errorRow->addWidget(warning);
    m_errorText = label(QString(), 11, QFont::Normal, kestrune::palette::brandBurntPeach(), m_errorLine);
    // Plain text keeps a label from reading markup into the message.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    errorRow->addWidget(m_errorText, 1);
    column->addWidget(m_errorLine);

    auto* sendRow = new QHBoxLayout;
    sendRow->addStretch(1);
    m_send = new QPushButton(Symbols::icon(QStringLiteral("paperplane.fill")), uiText("settings.feedback.send"), form);
    m_send->setDefault(true);
    sendRow->addWidget(m_send);
    column->addLayout(sendRow);
    // Room the tab has to spare goes below the form, not between a label and its field.
    column->addStretch(1);

    // An edit in any of the three fields checks all of them again, so the order in which they are
    // filled doesn't matter.
    connect(m_name, &QLineEdit::textChanged, this, &FeedbackTabView::updateSendButton);
    connect(m_email, &QLineEdit::textChanged, this, &FeedbackTabView::updateSendButton);
    connect(m_message, &QPlainTextEdit::textChanged, this, &FeedbackTabView::updateSendButton);
    connect(m_send, &QPushButton::clicked, this, &FeedbackTabView::sendFeedback);
    return form;
}

QWidget* FeedbackTabView::buildSending() {
    auto* sending = new QWidget(this);
    auto* column = new QVBoxLayout(sending);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(8);
    QWidget* spinner = SettingsSection::spinner(80, sending);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addWidget(secondary(uiText("settings.feedback.sending"), 12, sending), 0, Qt::AlignHCenter);
    column->addStretch(1);
    return sending;
}

QWidget* FeedbackTabView::buildSuccess() {
    auto* success = new QWidget(this);
    auto* column = new QVBoxLayout(success);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    QLabel* mark = symbolLabel(QStringLiteral("checkmark.circle.fill"), 32, success, kSystemGreen);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    column->addWidget(label(uiText("settings.feedback.success"), 13, QFont::Medium, kSystemGreen, success), 0, Qt::AlignHCenter);
    QLabel* description = secondary(uiText("settings.feedback.success_description"), 11, success);
    description->setAlignment(Qt::AlignHCenter);
    column->addWidget(description);
    column->addSpacing(4);
    m_another = new QPushButton(uiText("settings.feedback.send_another"), success);
    column->addWidget(m_another, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Starts over with empty fields in the idle state. The picker and m_type are left as they are,
    // so a second bug report needs no new choice of kind.
    connect(m_another, &QPushButton::clicked, this, [this] {
        m_name->clear();
        m_email->clear();
        m_message->clear();
        setSendState({});
    });
    return success;
}

QWidget* FeedbackTabView::currentPart() const { return m_parts->currentWidget(); }

void FeedbackTabView::updateSendButton() {
    // A blank counts as a character: nothing is trimmed.
    m_send->setEnabled(!m_name->text().isEmpty() && !m_email->text().isEmpty() && !m_message->toPlainText().isEmpty());
}

// The one place that changes the state; page, picker, error line and send button are brought in
// line with it here.
void FeedbackTabView::setSendState(FeedbackSendState state) {
    m_sendState = std::move(state);
    using Kind = FeedbackSendState::Kind;
    // Idle and error both show the form; the error line alone tells them apart.
    m_parts->setCurrentWidget(m_sendState.kind == Kind::sending   ? m_sending
                              : m_sendState.kind == Kind::success ? m_success
                                                                  : m_form);
    // The picker sits above the stack, so switching to the spinner page doesn't put it out of
    // reach; it has to be disabled separately while a request is running.
    m_picker->setEnabled(m_sendState.kind != Kind::sending);
    m_errorText->setText(m_sendState.message);
    m_errorLine->setVisible(m_sendState.kind == Kind::error);
    updateSendButton();
}

// Takes the fields as they stand; that they are filled in is ensured by the send button, so a
// direct caller has to see to it.
void FeedbackTabView::sendFeedback() {
    // Set before the request starts, so that the outcome, however soon it comes, is the last state
    // set and is not overwritten by sending.
    setSendState({FeedbackSendState::Kind::sending, {}});
    const FeedbackForm form{rawValue(m_type), m_name->text(), m_email->text(), m_message->toPlainText()};
    FeedbackSender::send(form, m_state.config().anonymousId, m_options, this, [this](FeedbackSender::Outcome outcome) {
        if (outcome == FeedbackSender::Outcome::success)
            setSendState({FeedbackSendState::Kind::success, {}});
        else
            setSendState(FeedbackSendState::error(uiText(outcomeTextKey(outcome))));
    });
}

}  // namespace kestrune
