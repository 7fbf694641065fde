/*
 * Asks for confirmation before the queue is cleared, on a bordered card with a warning, a message
 * and two buttons. It clears nothing itself: each button only runs the callback given to the
 * constructor, and hiding or deleting the widget is left to the owner. setItems() picks the
 * message and can be called again when the list changes. paintEvent() draws the card behind the
 * child widgets, so its insets and the layout margins have to be changed together.
 */
#include "ui/queue/ClearQueueConfirmation.h"

#include "core/Localization.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrune {

namespace {
const QColor kClearRed(0xFF, 0x3B, 0x30);
}  // namespace

ClearQueueConfirmation::ClearQueueConfirmation(const QList<DownloadItem>& items, std::function<void()> onConfirm,
                                               std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ClearQueueConfirmation"));
    auto* outer = new QVBoxLayout(this);
    // The card sits 12 in from the sides and 8 from top and bottom; its content 12 in from its edge.
    outer->setContentsMargins(24, 20, 24, 20);
    outer->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* warning = new QLabel(this);
    QPixmap icon = Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 20);
    warning->setPixmap(icon);
    top->addWidget(warning, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(uiText("queue.clear_confirm_title"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    texts->addWidget(title);
    m_message = new QLabel(this);
    QFont messageFont = m_message->font();
    messageFont.setPixelSize(11);
    m_message->setFont(messageFont);
    m_message->setWordWrap(true);
    // Room for two lines and 2 spare pixels. The line height comes from the label's font, so this
    // must follow setFont().
    m_message->setMaximumHeight(2 * m_message->fontMetrics().lineSpacing() + 2);
    QPalette secondary = m_message->palette();
    secondary.setColor(QPalette::WindowText, palette::secondaryText());
    m_message->setPalette(secondary);
    texts->addWidget(m_message);
    // Writes to m_message, so it cannot run before the label exists.
    setItems(items);
    top->addLayout(texts, 1);
    outer->addLayout(top);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new QPushButton(uiText("common.cancel"), this);
    m_confirm = new QPushButton(uiText("queue.clear_queue_button"), this);
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; "
                                            "padding: 3px 12px; }")
                                 .arg(kClearRed.name()));
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    outer->addLayout(buttons);
    // The callback is moved into the connection and lives as long as it does. An empty one is
    // allowed and makes the button do nothing.
    connect(m_cancel, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel) onCancel();
    });
    connect(m_confirm, &QPushButton::clicked, this, [onConfirm = std::move(onConfirm)] {
        if (onConfirm) onConfirm();
    });
}

void ClearQueueConfirmation::setItems(const QList<DownloadItem>& items) {
    // A filed item's file is in its project by now; every other one's is still in Downloads.
    const auto filed = std::count_if(items.begin(), items.end(),
                                     [](const DownloadItem& item) { return item.status == ItemStatus::completed; });
    QString key = QStringLiteral("queue.clear_confirm_message");
    // With three items, none filed keeps the plain key, three filed adds "_filed" and one filed
    // adds "_mixed". An empty list has none filed and keeps the plain key.
    if (filed > 0) key += filed == items.size() ? QStringLiteral("_filed") : QStringLiteral("_mixed");
    // The plural form follows the number of all items, not of the filed ones.
    m_message->setText(Localization::shared().plural(key, items.size()));
}

void ClearQueueConfirmation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half of the 1.5 stroke is added to the insets of 12 and 8.
    // In a widget 200 wide the path runs from 12.75 to 187.25 and the border's outer edge from 12
    // to 188.
    const QRectF card = QRectF(rect()).adjusted(12.75, 8.75, -12.75, -8.75);
    QPainterPath path;
    path.addRoundedRect(card, 10, 10);
    // The fill comes first; painted later, it would cover the inner half of the translucent
    // border.
    painter.fillPath(path, palette::controlBackground());
    QColor stroke = kClearRed;
    stroke.setAlphaF(0.4);
    painter.setPen(QPen(stroke, 1.5));
    painter.drawPath(path);
}

}  // namespace kestrune
