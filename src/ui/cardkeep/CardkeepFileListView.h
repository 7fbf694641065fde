#pragma once

#include <QListView>

namespace kestrune {

class CardkeepFileListModel;
class CardkeepFileRowDelegate;

// The card file browser's list: one virtualised view of the model's rows. It keeps no selection
// of its own; it reports clicks on files (with Shift and Ctrl, Ctrl standing for Command), clicks
// on a row's bin label, opens and closes day headers, and reports Space, which it always consumes.
class CardkeepFileListView : public QListView {
    Q_OBJECT
public:
    CardkeepFileListView(CardkeepFileListModel& model, CardkeepFileRowDelegate& delegate, QWidget* parent = nullptr);

    // The row rectangle of a file, by its place in the browsing order; empty when not listed.
    QRect fileRect(int file) const;

signals:
    void fileClicked(int file, bool shift, bool command);
    void binLabelClicked(int file, const QPoint& globalPosition);
    void spacePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CardkeepFileListModel& m_model;
    CardkeepFileRowDelegate& m_delegate;
};

}  // namespace kestrune
