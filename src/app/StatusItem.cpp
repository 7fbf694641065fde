/*
 * Shows the program's icon and menu in the tray and passes clicks and menu choices on as signals.
 * Without a tray the constructor returns early: m_tray and m_menu stay null and buttonFrame()
 * gives nothing. An activation stores the pointer's position before clicked() goes out, so a
 * directly connected slot can already place a window by it.
 */
#include "app/StatusItem.h"

#include "core/Localization.h"
#include "platform/Paths.h"

#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

#include <algorithm>

namespace kestrune {

namespace {

// A circled arrow pointing down, for when the program's own artwork is not installed.
QIcon drawnIcon() {
    QIcon icon;
    for (int size : {16, 18, 22, 24, 32, 36, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // The floor keeps small icons legible: 16 pixels would give a line of 1.33 and get 1.5,
        // while 48 gives 4.
        const qreal stroke = std::max(1.5, size / 12.0);
        painter.setPen(QPen(QColor(0xDE, 0x6B, 0x48), stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A pen is centred on its outline, so half the stroke falls outside this rectangle. At 48
        // pixels the circle spans 4 to 44 and its ink 2 to 46, clear of the pixmap's edge.
        const QRectF circle = QRectF(0, 0, size, size).adjusted(stroke, stroke, -stroke, -stroke);
        painter.drawEllipse(circle);
        const qreal middle = size / 2.0;
        painter.drawLine(QPointF(middle, size * 0.27), QPointF(middle, size * 0.70));
        QPainterPath head;
        head.moveTo(size * 0.33, size * 0.52);
        head.lineTo(middle, size * 0.70);
        head.lineTo(size * 0.67, size * 0.52);
        painter.drawPath(head);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

StatusItem::StatusItem(bool useTray, QObject* parent) : QObject(parent) {
    if (!useTray) return;
    m_tray = new QSystemTrayIcon(icon(), this);
    m_tray->setToolTip(QString::fromLatin1(kAccessibleName));
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        m_lastActivationPoint = QCursor::pos();
        if (reason == QSystemTrayIcon::Trigger) emit clicked();
    });
    // Some trays only ever open the item's menu, so the menu can open the popover as well.
    m_menu = new QMenu;
    m_menu->addAction(QString::fromLatin1(kAccessibleName), this, &StatusItem::clicked);
    m_menu->addAction(Localization::shared().text(QStringLiteral("menu.settings")), this, &StatusItem::settingsRequested);
    m_menu->addSeparator();
    m_menu->addAction(Localization::shared().text(QStringLiteral("menu.quit")), this, &StatusItem::quitRequested);
    m_tray->setContextMenu(m_menu);
    m_tray->show();
}

// setContextMenu() takes no ownership and the menu has no parent, so it is deleted by hand; the
// tray icon goes later, as this object's child.
StatusItem::~StatusItem() { delete m_menu; }

bool StatusItem::isTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

std::optional<QRect> StatusItem::buttonFrame() const {
    if (!m_tray) return std::nullopt;
    const QRect frame = m_tray->geometry();
    // An empty rectangle means the tray did not tell its place.
    if (!frame.isValid() || frame.isEmpty()) return std::nullopt;
    return frame;
}

QIcon StatusItem::icon() {
    const QString asset = Paths::resources() + "/" + kIconAsset;
    if (QFile::exists(asset)) {
        QIcon icon(asset);
        if (!icon.isNull()) return icon;
    }
    return drawnIcon();
}

}  // namespace kestrune
