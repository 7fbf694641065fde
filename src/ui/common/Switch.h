#pragma once

#include <QAbstractButton>

namespace kestrune {

// An on/off switch: a rounded track, the accent colour when on, with a knob at the end it is
// switched to. Checkable; a click toggles it and emits clicked() as any button does. The mini size
// of a row, or the regular size of a settings line.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { mini, regular };

    explicit Switch(QWidget* parent = nullptr, Size size = Size::mini);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Size m_size;
};

}  // namespace kestrune
