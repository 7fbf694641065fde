#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace kestrune {

// A wizard step's title row: an optional back button, then the title at the leading edge.
class CardkeepNavBar : public QWidget {
    Q_OBJECT
public:
    // Without `hasBack` there is no back button and the title starts at the padding.
    explicit CardkeepNavBar(const QString& title, bool hasBack, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    QToolButton* backButton() const { return m_back; }

signals:
    void onBack();

private:
    QToolButton* m_back = nullptr;
    QLabel* m_title;
};

}  // namespace kestrune
