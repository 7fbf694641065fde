#include "ui/common/Transitions.h"

#include "ui/common/Retire.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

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
        painter->setClipRect(place);
        painter->setOpacity(m_progress);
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

const char kSlideOutName[] = "kestrune-slide-out";

// A way out still running ends here: the view stays.
void stopSlideOut(QWidget* view) {
    for (auto* animation : view->findChildren<QVariantAnimation*>(QLatin1String(kSlideOutName), Qt::FindDirectChildrenOnly)) {
        QObject::disconnect(animation, nullptr, view, nullptr);
        animation->setObjectName(QString());
        animation->stop();  // and deleted
        view->setMaximumHeight(QWIDGETSIZE_MAX);
        view->setGraphicsEffect(nullptr);
    }
}

}  // namespace

namespace Transitions {

void slideInFromTop(QWidget* view, int durationMs) {
    if (!view) return;
    stopSlideOut(view);
    if (durationMs <= 0) return;
    auto* effect = new SlideFadeEffect(view);
    view->setGraphicsEffect(effect);
    QVariantAnimation* animation = easeInOut(view, durationMs, 0.0, 1.0);
    QObject::connect(animation, &QVariantAnimation::valueChanged, view,
                     [effect](const QVariant& value) { effect->setProgress(value.toDouble()); });
    // The finished picture is the view itself: the effect goes.
    QObject::connect(animation, &QVariantAnimation::finished, view, [view] { view->setGraphicsEffect(nullptr); });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void slideOutAndHide(QWidget* view, int durationMs) {
    if (!view) return;
    stopSlideOut(view);
    if (durationMs <= 0 || !view->isVisible()) return view->hide();
    view->setGraphicsEffect(nullptr);  // a running slide-in gives way
    auto* effect = new SlideFadeEffect(view);
    effect->setProgress(1.0);
    view->setGraphicsEffect(effect);
    const int height = view->height();
    QVariantAnimation* animation = easeInOut(view, durationMs, 1.0, 0.0);
    animation->setObjectName(QLatin1String(kSlideOutName));
    QObject::connect(animation, &QVariantAnimation::valueChanged, view, [view, effect, height](const QVariant& value) {
        const double left = value.toDouble();
        effect->setProgress(left);
        view->setMaximumHeight(int(left * height));
    });
    QObject::connect(animation, &QVariantAnimation::finished, view, [view] {
        view->hide();
        view->setMaximumHeight(QWIDGETSIZE_MAX);
        view->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void fadeOutAndDelete(QWidget* view, int durationMs) {
    if (!view) return;
    if (durationMs <= 0 || !view->isVisible()) return retire(view);
    view->setEnabled(false);
    view->setGraphicsEffect(nullptr);  // a running slide-in gives way
    auto* effect = new QGraphicsOpacityEffect(view);
    view->setGraphicsEffect(effect);
    const int height = view->height();
    QVariantAnimation* animation = easeInOut(view, durationMs, 1.0, 0.0);
    QPointer<QWidget> guard(view);
    QObject::connect(animation, &QVariantAnimation::valueChanged, view, [view, effect, height](const QVariant& value) {
        const double left = value.toDouble();
        effect->setOpacity(left);
        view->setMaximumHeight(int(left * height));
    });
    QObject::connect(animation, &QVariantAnimation::finished, view, [guard] {
        if (guard) retire(guard);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace Transitions

}  // namespace kestrune
