/*
 * Animates widgets in and out by putting a graphics effect on them and driving it from a
 * QVariantAnimation that the widget owns. The ways out run through foldAway, which also shrinks
 * the maximum height and ends with a closing step that hides or retires the widget; the way in
 * moves the picture alone. A widget holds one graphics effect at a time and setting another
 * deletes the old one, so each direction first clears what the other left running.
 */
#include "ui/common/Transitions.h"

#include "ui/common/Retire.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <functional>

namespace kestrune {

namespace {

// Draws its widget shifted down by a fraction of its height and faded, clipped to its own place.
class SlideFadeEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

    void setProgress(double progress) {
        m_progress = progress;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const QRectF place = sourceBoundingRect(Qt::LogicalCoordinates);
        painter->save();
        // Without the clip the shifted picture would paint outside the widget's own place.
        painter->setClipRect(place);
        painter->setOpacity(m_progress);
        // The shift is negative, so the picture starts above its place and comes down as progress
        // grows: with height 40 and progress 0.25 it is -30, at progress 1 it is 0.
        const int shift = int((1.0 - m_progress) * -place.height());
        painter->drawPixmap(offset + QPoint(0, shift), picture);
        painter->restore();
    }

private:
    double m_progress = 0;
};

QVariantAnimation* easeInOut(QWidget* view, int durationMs, double from, double to) {
    auto* animation = new QVariantAnimation(view);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    return animation;
}

// The name by which slideInFromTop finds a fold on the view.
constexpr char kFoldName[] = "kestrune-fold-away";

enum class Look { fade, slide };

// Fades (or slides up and fades) the view out while its height folds away; `done` runs when the
// fold ends.
void foldAway(QWidget* view, int durationMs, Look look, std::function<void(QWidget*)> done) {
    view->setEnabled(false);
    view->setGraphicsEffect(nullptr);  // a running slide-in gives way
    std::function<void(double)> show;
    if (look == Look::slide) {
        auto* effect = new SlideFadeEffect(view);
        effect->setProgress(1.0);
        view->setGraphicsEffect(effect);
        show = [effect](double left) { effect->setProgress(left); };
    } else {
        auto* effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
        show = [effect](double left) { effect->setOpacity(left); };
    }
    // Taken once before the fold starts, since the shrinking maximum pulls height() down with it.
    // From 40, a value of 0.5 gives a limit of 20.
    const int height = view->height();
    QVariantAnimation* animation = easeInOut(view, durationMs, 1.0, 0.0);
    animation->setObjectName(QLatin1String(kFoldName));
    QPointer<QWidget> guard(view);
    QObject::connect(animation, &QVariantAnimation::valueChanged, view, [view, show, height](const QVariant& value) {
        const double left = value.toDouble();
        show(left);
        view->setMaximumHeight(int(left * height));
    });
    QObject::connect(animation, &QVariantAnimation::finished, view, [guard, done = std::move(done)] {
        if (guard) done(guard);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Sets Qt's defaults, not the height limit, enabled state or effect the view had before the fold.
void unfold(QWidget* view) {
    view->setMaximumHeight(QWIDGETSIZE_MAX);
    view->setEnabled(true);
    view->setGraphicsEffect(nullptr);
}

void foldAwayAndHide(QWidget* view, int durationMs, Look look) {
    if (!view) return;
    // A view inside a hidden parent also counts as not visible; hide() then keeps it hidden when
    // the parent is shown.
    if (durationMs <= 0 || !view->isVisible()) {
        view->hide();
        return;
    }
    // Hiding comes first, so the jump back to full height is not seen.
    foldAway(view, durationMs, look, [](QWidget* folded) {
        folded->hide();
        unfold(folded);
    });
}

}  // namespace

namespace Transitions {

void slideInFromTop(QWidget* view, int durationMs) {
    if (!view) return;
    // Direct children only, as a nested view may have a fold of its own. Disconnecting comes
    // before unfold, which deletes the effect the fold's handler still points to. It also drops
    // the closing step, so the view is neither hidden nor retired.
    if (auto* fold = view->findChild<QVariantAnimation*>(QLatin1String(kFoldName), Qt::FindDirectChildrenOnly)) {
        fold->disconnect();
        fold->stop();
        unfold(view);
    }
    // By now a running fold is undone, so a duration of 0 still leaves the view at full height and
    // enabled.
    if (durationMs <= 0) return;
    auto* effect = new SlideFadeEffect(view);
    view->setGraphicsEffect(effect);
    QVariantAnimation* animation = easeInOut(view, durationMs, 0.0, 1.0);
    // A fold that starts meanwhile replaces the effect: the slide then has nothing left to move.
    QObject::connect(animation, &QVariantAnimation::valueChanged, effect,
                     [effect](const QVariant& value) { effect->setProgress(value.toDouble()); });
    // The finished picture is the view itself: the effect goes.
    QObject::connect(animation, &QVariantAnimation::finished, effect, [view] { view->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void fadeOutAndDelete(QWidget* view, int durationMs) {
    if (!view) return;
    if (durationMs <= 0 || !view->isVisible()) return retire(view);
    foldAway(view, durationMs, Look::fade, [](QWidget* folded) { retire(folded); });
}

void fadeOutAndHide(QWidget* view, int durationMs) { foldAwayAndHide(view, durationMs, Look::fade); }

void slideOutAndHide(QWidget* view, int durationMs) { foldAwayAndHide(view, durationMs, Look::slide); }

}  // namespace Transitions

}  // namespace kestrune
