#pragma once

#include <QWidget>

namespace kestrune {

// Short transitions of views coming into and leaving a list. Only the picture moves: whoever owns
// the view has already counted it in or out when the transition starts, so nothing waits on it.
// A duration of 0 (or less) shows or removes the view at once.
namespace Transitions {

constexpr int kDurationMs = 200;

// The view, already in its layout, fades in while it slides down from its top edge.
void slideInFromTop(QWidget* view, int durationMs);

// The view fades out while it slides up behind its top edge and its height folds away, then is
// hidden and whole again. Showing it with slideInFromTop meanwhile stops the way out.
void slideOutAndHide(QWidget* view, int durationMs);

// The view stops taking input, fades out while its height folds away, and is deleted afterwards.
// Its owner must forget it now.
void fadeOutAndDelete(QWidget* view, int durationMs);

// The same, but the view is hidden afterwards and gets its height and input back, to be shown
// again later. slideInFromTop stops a fade still running.
void fadeOutAndHide(QWidget* view, int durationMs);

}  // namespace Transitions

}  // namespace kestrune
