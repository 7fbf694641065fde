/*
 * Draws a short burst of petals from random parameters fixed at construction. The first show
 * starts the clock and the frame timer; each timeout asks for a repaint, and paintEvent() reads
 * the time once and lets stateAt() compute every petal from it. No petal state is carried from
 * frame to frame, so a late or dropped frame does not alter the paths.
 */
#include "ui/queue/PetalAnimationView.h"

#include "core/Color.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrune {

namespace {

// Uniform over [low, high], both ends included.
double uniform(QRandomGenerator& source, double low, double high) {
    // Dividing by the largest 32-bit value, not by 2^32, is what makes the upper end reachable.
    const double unit = double(source.generate()) / double(std::numeric_limits<quint32>::max());
    return low + (high - low) * unit;
}

QColor toQColor(const Color& color) { return QColor::fromRgbF(color.red, color.green, color.blue); }

}  // namespace

// The control points at 1.3 w and -0.3 w lie outside the rectangle, but the curves stay inside:
// halfway along, x is 0.9 w on the right and 0.1 w on the left.
QPainterPath PetalShape(const QSizeF& size) {
    const double w = size.width();
    const double h = size.height();
    QPainterPath path(QPointF(0.5 * w, 0));
    path.quadTo(QPointF(1.3 * w, 0.4 * h), QPointF(0.5 * w, h));
    path.quadTo(QPointF(-0.3 * w, 0.4 * h), QPointF(0.5 * w, 0));
    return path;
}

// The numbers are drawn in a fixed order, so a seeded source gives the same petals again;
// reordering the draws would change them. The id does not come from the source.
Petal Petal::random(QRandomGenerator& source) {
    static const QList<const Color*> colors{&Color::brandPowderBlush(), &Color::petalRosePink(),
                                            &Color::petalLavender(), &Color::brandBurntPeach()};
    Petal petal;
    petal.id = QUuid::createUuid();
    petal.color = toQColor(*colors.at(int(source.bounded(quint32(colors.size())))));
    petal.size = uniform(source, 8, 14);
    petal.angle = uniform(source, 0, 360);
    petal.xOffset = uniform(source, -50, 50);
    petal.yOffset = uniform(source, -140, -80);
    petal.delay = uniform(source, 0, 0.3);
    petal.rotationSpeed = uniform(source, 90, 360);
    petal.scaleEnd = uniform(source, 0.2, 0.5);
    return petal;
}

PetalAnimationView::PetalAnimationView(QRandomGenerator* source, Clock clock, QWidget* parent)
    : QWidget(parent), m_clock(std::move(clock)) {
    // The source is used during construction only and is not kept.
    QRandomGenerator& random = source ? *source : *QRandomGenerator::global();
    for (int i = 0; i < kPetalCount; ++i) m_petals.append(Petal::random(random));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frames.setInterval(kFrameIntervalMs);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        update();
        // The last petal is invisible 1.8 s after the start: nothing more to draw.
        if (elapsed() > kDurationSeconds + 0.3) m_frames.stop();
    });
}

// Solves the curve for its parameter first, because progress is the x coordinate and not u. For
// progress 0.5, u comes to about 0.626 and the result to about 0.68.
double PetalAnimationView::easeOut(double progress) {
    if (progress <= 0) return 0;
    if (progress >= 1) return 1;
    const double p = progress;
    // x(u) = 3(1-u)u^2 * 0.58 + u^3 rises monotonically: find u by bisection, then y(u).
    double low = 0;
    double high = 1;
    // Forty halvings narrow u to about 1e-12.
    for (int i = 0; i < 40; ++i) {
        const double u = (low + high) / 2;
        const double x = 3 * (1 - u) * u * u * 0.58 + u * u * u;
        (x < p ? low : high) = u;
    }
    const double u = (low + high) / 2;
    return 3 * (1 - u) * u * u + u * u * u;
}

PetalAnimationView::PetalState PetalAnimationView::stateAt(const Petal& petal, double seconds) {
    // Before its delay is over a petal has negative progress, which easeOut() turns into 0: it
    // rests at the centre, full size and opaque.
    const double eased = easeOut((seconds - petal.delay) / kDurationSeconds);
    PetalState state;
    state.rotation = petal.angle + petal.rotationSpeed * eased;
    state.scale = 1 + (petal.scaleEnd - 1) * eased;
    // The scale acts about the resting centre after the offset, so it shortens the travel too.
    state.centre = QPointF(petal.xOffset, petal.yOffset) * eased * state.scale;
    state.opacity = 1 - eased;
    return state;
}

double PetalAnimationView::elapsed() const {
    if (m_clock) return m_clock();
    return m_started.isValid() ? m_started.elapsed() / 1000.0 : 0.0;
}

void PetalAnimationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hiding and showing the view again does not restart the animation.
    if (!m_started.isValid()) m_started.start();
    // With a clock passed in, no frame timer runs and repaints must come from elsewhere.
    if (!m_clock) m_frames.start();
}

void PetalAnimationView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double seconds = elapsed();
    // The QRectF centre is exact: 80, 100 for a 160 x 200 view, where the integer QRect would give
    // 79, 99.
    const QPointF centre = QRectF(rect()).center();
    for (const Petal& petal : m_petals) {
        const PetalState state = stateAt(petal, seconds);
        if (state.opacity <= 0) continue;
        const QSizeF size(petal.size, petal.size * 1.6);
        painter.save();
        painter.setOpacity(state.opacity);
        // Read from the last call up: the petal's box is centred on the origin, rotated, scaled,
        // then moved to its place. Another order would turn it about a corner or scale its travel
        // twice.
        painter.translate(centre + state.centre);
        painter.scale(state.scale, state.scale);
        painter.rotate(state.rotation);
        painter.translate(-size.width() / 2, -size.height() / 2);
        painter.fillPath(PetalShape(size), petal.color);
        painter.restore();
    }
}

}  // namespace kestrune
