#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace kestrune {

// The program's item in the desktop's tray: its icon, a click, and where it is on screen. Many
// desktops have no tray at all; the item then has no button and the caller shows a window instead.
class StatusItem : public QObject {
    Q_OBJECT
public:
    static constexpr char kIconAsset[] = "icons/MenuBarIcon.png";
    static constexpr char kAccessibleName[] = "Kestrune";
    static constexpr int kIconSize = 18;

    // Without a tray (the default where the desktop has none) the item has no button.
    explicit StatusItem(bool useTray, QObject* parent = nullptr);
    static bool isTrayAvailable();
    ~StatusItem() override;

    bool hasButton() const { return m_tray != nullptr; }
    // The button's rectangle on screen, when the desktop tells it.
    std::optional<QRect> buttonFrame() const;
    // Where the pointer was at the last click on the item: trays that keep the item's frame to
    // themselves (StatusNotifierItem, Wayland) still place things near it this way.
    std::optional<QPoint> lastActivationPoint() const { return m_lastActivationPoint; }
    static QIcon icon();

signals:
    void clicked();
    void quitRequested();
    // "Settings…" in the item's menu.
    void settingsRequested();

private:
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_menu = nullptr;
    std::optional<QPoint> m_lastActivationPoint;
};

}  // namespace kestrune
