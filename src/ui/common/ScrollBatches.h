#pragma once

#include <QObject>

#include <functional>

class QScrollArea;

namespace kestrune {

// Builds a long list's rows as the list scrolls: a first batch, then another whenever the list is
// scrolled to within a screenful of the end of what is built (or what is built does not fill it),
// so that a list of a thousand entries costs a screenful when it opens.
class ScrollBatches : public QObject {
    Q_OBJECT
public:
    // `grow` builds the rows up to limit(); `complete` tells whether every entry has its row.
    ScrollBatches(QScrollArea* scroll, int batchSize, std::function<bool()> complete, std::function<void()> grow);

    qsizetype limit() const { return m_limit; }

private:
    void schedule();
    void growIfNeeded();

    QScrollArea* m_scroll;
    int m_batchSize;
    qsizetype m_limit;
    std::function<bool()> m_complete;
    std::function<void()> m_grow;
    bool m_scheduled = false;
};

}  // namespace kestrune
