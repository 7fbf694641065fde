#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRandomGenerator>
#include <QSizeF>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>

namespace kestrune {

// A left-right symmetric teardrop in a w x h rectangle: from the top centre to the bottom centre
// and back, along two quadratic curves.
QPainterPath PetalShape(const QSizeF& size);

// One petal's random flight; every number uniform over its closed range.
struct Petal {
    QUuid id;
    QColor color;              // one of the four petal colours
    double size = 0;           // width, 8...14; the height is 1.6 times it
    double angle = 0;          // start rotation in degrees, 0...360
    double xOffset = 0;        // -50...50, to the right
    double yOffset = 0;        // -140...-80, upwards
    double delay = 0;          // seconds before it moves, 0...0.3
    double rotationSpeed = 0;  // further degrees during the move, 90...360
    double scaleEnd = 0;       // final scale, 0.2...0.5

    static Petal random(QRandomGenerator& source);
};

// Ten petals bursting from the centre of the view: each waits its delay, then in 1.5 s (eased out)
// turns further, moves by scaleEnd x its offset, shrinks to scaleEnd and fades out. One clock
// drives them all; it starts when the view is first shown.
class PetalAnimationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPetalCount = 10;
    static constexpr double kDurationSeconds = 1.5;
    static constexpr int kFrameIntervalMs = 16;

    // Seconds since the animation started; none given: a clock started at the first show.
    using Clock = std::function<double()>;

    struct PetalState {
        QPointF centre;  // relative to the view's centre
        double rotation = 0;
        double scale = 1;
        double opacity = 1;
    };

    explicit PetalAnimationView(QRandomGenerator* source = nullptr, Clock clock = {}, QWidget* parent = nullptr);

    const QList<Petal>& petals() const { return m_petals; }
    // Where a petal is at `seconds` after the start.
    static PetalState stateAt(const Petal& petal, double seconds);
    // The ease-out curve: a cubic bezier through (0, 0), (0, 0), (0.58, 1), (1, 1).
    static double easeOut(double progress);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    double elapsed() const;

    QList<Petal> m_petals;
    Clock m_clock;
    QElapsedTimer m_started;
    QTimer m_frames;
};

}  // namespace kestrune
