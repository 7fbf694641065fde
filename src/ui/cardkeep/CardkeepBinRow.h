#pragma once

#include "cardkeep/CardkeepCardConfig.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kestrune {

// One bin of the bin editor: its name in a field, the number of files assigned to it and a
// remove button. A rename is offered when editing ends (Return or focus out); the editor accepts
// it or sets the name back.
class CardkeepBinRow : public QWidget {
    Q_OBJECT
public:
    CardkeepBinRow(const CardkeepSubfolderBin& bin, int fileCount, QWidget* parent = nullptr);

    QUuid binId() const { return m_id; }
    // Shows the bin as the editor holds it; a field being edited keeps its text.
    void display(const CardkeepSubfolderBin& bin, int fileCount);
    // Puts the field back to the bin's name.
    void revertName();

    QLineEdit* nameField() const { return m_name; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* removeButton() const { return m_remove; }

signals:
    void renameRequested(const QString& name);
    void removeRequested();

private:
    QUuid m_id;
    QString m_committedName;
    QLineEdit* m_name;
    QLabel* m_count;
    QToolButton* m_remove;
};

}  // namespace kestrune
