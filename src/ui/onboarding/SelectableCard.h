#pragma once

#include <QAbstractButton>

class QHBoxLayout;

namespace kestrune {

// A card that is itself the button: a rounded face on the control background, tinted with the
// accent colour and outlined when selected. The caller fills its row; the row's widgets let the
// clicks through to the card.
class SelectableCard : public QAbstractButton {
    Q_OBJECT
public:
    SelectableCard(int radius, QWidget* parent = nullptr);

    QHBoxLayout* row() const { return m_row; }
    // Call after the row is filled.
    void finishRow();
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Unselected cards on a clear face and no outline when selected (the lighter list style).
    void setOutlined(bool outlined);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_radius;
    bool m_selected = false;
    bool m_outlined = true;
    QHBoxLayout* m_row;
};

}  // namespace kestrune
