#pragma once

#include "ui/PopoverContext.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace kestrune {

class PopoverState;
class TabButton;

// The popover's tab bar and the selected tab's content: downloads, folder syncs, load folders and,
// while a volume is mounted, the card offload. Starts on the download tab.
class MainTabView : public QWidget {
    Q_OBJECT
public:
    enum class Tab { downloadSync, folderSync, loadFolder, cardkeep };
    static const QList<Tab>& allTabs();
    // Also the button's title; these names are not translated.
    static QString rawValue(Tab tab);
    static std::optional<Tab> tabFromRawValue(const QString& raw);
    static QString iconName(Tab tab);

    MainTabView(const PopoverContext& context, PopoverState& popoverState, QWidget* parent = nullptr);

    QList<Tab> visibleTabs() const;
    int badgeCount(Tab tab) const;
    Tab selectedTab() const { return m_selectedTab; }
    void selectTab(Tab tab);
    QList<TabButton*> tabButtons() const { return m_buttons; }
    QWidget* content() const { return m_content; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildBar();
    void updateBadges();
    void fitBar();
    void showSelectedContent();

    PopoverContext m_context;
    PopoverState& m_popoverState;
    Tab m_selectedTab = Tab::downloadSync;
    QHBoxLayout* m_bar;
    QVBoxLayout* m_contentLayout;
    QList<TabButton*> m_buttons;
    QWidget* m_content = nullptr;
    bool m_lastCardTabRequest = false;  // reactions follow changes, not the value at creation
};

}  // namespace kestrune
