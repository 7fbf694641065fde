#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kestrune {

// What the add and edit load-folder forms share: a header with a back button and the title, then
// the folder box, the name and bin fields, each beside its caption (the bin's example in its field,
// what an empty one means under it), and Save at the trailing edge, all within the popover at its
// least height. Nothing typed is trimmed.
class LoadFolderForm : public QWidget {
    Q_OBJECT
public:
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* binField() const { return m_bin; }
    QLabel* binNote() const { return m_binNote; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* backButton() const { return m_back; }
    // The bin field's text, none when it is empty.
    std::optional<QString> binPath() const;

signals:
    void cancelled();

protected:
    LoadFolderForm(const QString& titleKey, QWidget* parent);
    // Lays the form out around the folder box of the subclass.
    void build(QWidget* folderBox);
    void updateSaveEnabled();
    virtual bool canSave() const = 0;
    virtual void save() = 0;

private:
    QString m_titleKey;
    QPushButton* m_back = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_bin = nullptr;
    QLabel* m_binNote = nullptr;
    QPushButton* m_save = nullptr;
};

}  // namespace kestrune
