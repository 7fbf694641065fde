#pragma once

#include "ui/PopoverContext.h"
#include "ui/PopoverState.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kestrune {

class MainTabView;
class ResizeHandleView;
class StatusBarController;
class WatchStatusBanner;

// The popover's root: header (title, active project, pause), one screen (settings, an item's
// destination picker, or the tabs), footer (settings, close, quit) and the resize grip. It sizes
// itself from what it shows and the height the user dragged to, and it opens the popover when the
// state asks for it or a card is mounted, also while the popover is closed.
class MenuBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 520;
    static constexpr int kSettingsWidth = 700;
    static constexpr int kSettingsHeight = 700;
    static constexpr int kPickerHeight = 600;
    static constexpr int kFolderSyncFormHeight = 548;
    static constexpr int kEmptyHeight = 368;
    static constexpr int kBandHeight = 56;
    static constexpr double kMinimumUserHeight = 300;
    static constexpr double kMaximumUserHeight = 900;

    enum class Screen { tabs, settings, picker };

    MenuBarView(const PopoverContext& context, StatusBarController& statusBar, QWidget* parent = nullptr);

    int calculatedHeight() const;
    QSize popoverSize() const;
    double userPopoverHeight() const;

    PopoverState& popoverState() { return m_state; }
    Screen screen() const { return m_screen; }
    QWidget* screenView() const { return m_screenView; }
    MainTabView* mainTabView() const;
    ResizeHandleView* resizeHandle() const { return m_resizeHandle; }
    QPushButton* settingsButton() const { return m_settingsButton; }
    QPushButton* closeButton() const { return m_closeButton; }
    QPushButton* quitButton() const { return m_quitButton; }
    QToolButton* pauseButton() const { return m_pauseButton; }
    QLabel* pausedBadge() const { return m_pausedBadge; }
    QLabel* jobServerBadge() const { return m_jobServerBadge; }
    QLabel* ownershipBanner() const { return m_ownershipBanner; }
    WatchStatusBanner* watchStatusBanner() const { return m_watchBanner; }

    // The grip's three steps, as the grip calls them.
    void dragStarted();
    void dragged(double translation);
    void dragEnded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildFooter();
    void showScreen();
    void updatePause();
    void updateJobServerStatus();
    void updateOwnership();
    void updateSize();

    PopoverContext m_context;
    StatusBarController& m_statusBar;
    PopoverState m_state;
    Screen m_screen = Screen::tabs;
    QVBoxLayout* m_contentLayout = nullptr;
    QWidget* m_screenView = nullptr;
    ResizeHandleView* m_resizeHandle = nullptr;
    QPushButton* m_settingsButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QPushButton* m_quitButton = nullptr;
    QToolButton* m_pauseButton = nullptr;
    QLabel* m_pausedBadge = nullptr;
    QLabel* m_jobServerBadge = nullptr;
    QLabel* m_ownershipBanner = nullptr;
    WatchStatusBanner* m_watchBanner = nullptr;
    double m_dragStartHeight = 0;
    bool m_lastOpenRequest = false;  // reactions follow changes, not the value at creation
};

}  // namespace kestrune
