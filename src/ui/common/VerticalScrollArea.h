#pragma once

#include <QScrollArea>

namespace kestrune {

// A scroll area for a form: it scrolls up and down only, without a frame, and decides its scroll
// bar again whenever its page's layout changes. (A plain one decides only when the page is
// resized, so a page whose wrapped texts grew shorter keeps a scroll bar it no longer needs, and
// loses its right edge under it.)
class VerticalScrollArea : public QScrollArea {
    Q_OBJECT
public:
    explicit VerticalScrollArea(QWidget* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kestrune
