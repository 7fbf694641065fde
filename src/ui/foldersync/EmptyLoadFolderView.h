#pragma once

#include <QWidget>

class QPushButton;

namespace kestrune {

// The load-folder tab while there is no preset: a short explanation and a button to add one.
class EmptyLoadFolderView : public QWidget {
    Q_OBJECT
public:
    explicit EmptyLoadFolderView(QWidget* parent = nullptr);
    QPushButton* addButton() const { return m_addButton; }

signals:
    void addRequested();

private:
    QPushButton* m_addButton;
};

}  // namespace kestrune
