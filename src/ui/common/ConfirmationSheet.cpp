/*
 * Lays a dimming sheet with a question card over its parent and reports which button was pressed.
 * The constructor builds the card, fits the sheet to the parent and shows it at once, so callers
 * need no show(), only connections to the two signals. Both buttons end in close(), which also
 * disposes of the sheet.
 */
#include "ui/common/ConfirmationSheet.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

ConfirmationSheet::ConfirmationSheet(const QString& title, const QString& message, const QString& confirmText,
                                     const QString& cancelText, bool destructive, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("confirmationCard"));
    card->setAutoFillBackground(true);
    card->setFixedWidth(320);
    // The selector names the card, so the rounded border and background do not spread to the
    // labels and buttons inside it.
    card->setStyleSheet(QStringLiteral("#confirmationCard { border-radius: 10px; background: palette(window); }"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(8);

    m_title = new QLabel(title, card);
    QFont font = m_title->font();
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    m_title->setWordWrap(true);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);

    auto* text = new QLabel(message, card);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    text->setFont(font);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    m_cancel = new QPushButton(cancelText, card);
    m_confirm = new QPushButton(confirmText, card);
    m_confirm->setDefault(true);
    if (destructive) m_confirm->setStyleSheet(QStringLiteral("QPushButton { color: #d70015; }"));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    outer->addWidget(card);

    connect(m_confirm, &QPushButton::clicked, this, [this] { close(true); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { close(false); });

    // No layout of the parent manages the sheet, so it takes the parent's size here and follows it
    // through the event filter. The parent must not be null.
    setGeometry(parent->rect());
    parent->installEventFilter(this);
    raise();
    show();
    // With the focus on Cancel, pressing Space straight away declines.
    m_cancel->setFocus();
}

QString ConfirmationSheet::title() const { return m_title->text(); }

bool ConfirmationSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // Passes the event on, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void ConfirmationSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 90));
}

void ConfirmationSheet::close(bool confirm) {
    hide();
    // Deletion is deferred because this runs inside a button's click and still has a signal to
    // emit; deleting at once would destroy both the button and the sender.
    deleteLater();
    if (confirm)
        emit confirmed();
    else
        emit cancelled();
}

}  // namespace kestrune
