#pragma once

#include "app/FeedbackSender.h"
#include "ui/settings/FeedbackSendState.h"
#include "ui/settings/SettingsSection.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace kestrune {

class AppState;
class SegmentedControl;

// The Feedback tab: the kind of feedback, name, e-mail and message, sent as one request to the
// maker's proxy; while it is on its way a spinner takes the form's place, and a success replaces
// it with a thank-you. It stores nothing.
class FeedbackTabView : public SettingsSection {
    Q_OBJECT
public:
    FeedbackTabView(AppState& state, FeedbackSenderOptions options, QWidget* parent = nullptr);

    FeedbackType selectedFeedbackType() const { return m_type; }
    const FeedbackSendState& sendState() const { return m_sendState; }

    SegmentedControl* typePicker() const { return m_picker; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* emailField() const { return m_email; }
    QPlainTextEdit* messageEditor() const { return m_message; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* sendAnotherButton() const { return m_another; }
    QWidget* errorLine() const { return m_errorLine; }
    QLabel* errorText() const { return m_errorText; }
    QWidget* currentPart() const;

    void sendFeedback();

private:
    QWidget* buildForm();
    QWidget* buildSending();
    QWidget* buildSuccess();
    void setSendState(FeedbackSendState state);
    void updateSendButton();

    AppState& m_state;
    FeedbackSenderOptions m_options;
    FeedbackType m_type = FeedbackType::featureRequest;
    FeedbackSendState m_sendState;

    SegmentedControl* m_picker;
    QStackedWidget* m_parts;
    QWidget* m_form;
    QWidget* m_sending;
    QWidget* m_success;
    QLineEdit* m_name;
    QLineEdit* m_email;
    QPlainTextEdit* m_message;
    QWidget* m_errorLine;
    QLabel* m_errorText;
    QPushButton* m_send;
    QPushButton* m_another;
};

}  // namespace kestrune
