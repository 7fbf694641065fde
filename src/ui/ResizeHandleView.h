#pragma once

#include <QWidget>

#include <functional>

namespace kestrune {

// The grip at the bottom of the popover: reports a vertical drag (downwards positive) from its
// first movement to its release.
class ResizeHandleView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 16;

    ResizeHandleView(std::function<void(double)> onDrag, std::function<void()> onDragStart,
                     std::function<void()> onDragEnd, QWidget* parent = nullptr);

    bool isHovered() const { return m_isHovered; }
    bool dragStarted() const { return m_dragStarted; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(double)> m_onDrag;
    std::function<void()> m_onDragStart;
    std::function<void()> m_onDragEnd;
    bool m_isHovered = false;
    bool m_dragStarted = false;
    bool m_pressed = false;
    double m_pressY = 0;
};

}  // namespace kestrune
