#pragma once

#include <QAbstractButton>
#include <QString>

class QHBoxLayout;
class QLabel;

namespace kestrune {
class ElidedLabel;
}

namespace kestrune {

// One button of the popover's tab bar: symbol, title and, from 1 up, a number badge. The title
// keeps the width of its bold form, so selecting a tab does not move its neighbours. In a bar too
// narrow for every tab, even drawn tight, the title gives way, shortened, and the badge stays whole
// beside it.
class TabButton : public QAbstractButton {
    Q_OBJECT
public:
    // How closely the button is drawn, from the usual room around its parts to tight, with its
    // symbol or without.
    enum class Fit { spacious, tight, spaciousWithoutSymbol, tightWithoutSymbol };
    static bool isTight(Fit fit) { return fit == Fit::tight || fit == Fit::tightWithoutSymbol; }

    TabButton(const QString& title, const QString& icon, bool isSelected, int badgeCount, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    bool isSelected() const { return m_isSelected; }
    int badgeCount() const { return m_badgeCount; }
    // The badge's text as shown; empty when there is no badge.
    QString badgeText() const;
    // Changes the number in place (0 hides the badge).
    void setBadgeCount(int count);
    void setFit(Fit fit);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    bool m_isSelected;
    int m_badgeCount;
    QHBoxLayout* m_row;
    QLabel* m_symbol;
    ElidedLabel* m_titleLabel;
    int m_titleWidth;
    QLabel* m_badge;
};

}  // namespace kestrune
