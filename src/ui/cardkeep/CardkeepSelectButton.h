#pragma once

#include <QAbstractButton>

namespace kestrune {

// A large tile of a set of choices: symbol over title, tinted and outlined when it is the chosen
// one. It never selects itself: the caller sets isSelected in answer to clicked().
class CardkeepSelectButton : public QAbstractButton {
    Q_OBJECT
public:
    CardkeepSelectButton(const QString& title, const QString& icon, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString title() const { return m_title; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;

    QString m_title;
    QString m_icon;
    bool m_selected = false;
};

}  // namespace kestrune
