#pragma once

#include <QLineEdit>

namespace kestrune {

// A chosen folder shown as readable text: the user changes it with a button beside it, so the field
// is read-only, but never disabled (a disabled field pales its text); it can still be selected and
// copied, and its tooltip holds the whole path.
class PathField : public QLineEdit {
    Q_OBJECT
public:
    explicit PathField(QWidget* parent = nullptr);

    void setPath(const QString& path);
};

}  // namespace kestrune
