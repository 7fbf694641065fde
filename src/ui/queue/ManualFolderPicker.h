#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace kestrune {

// The inline panel of a row whose item needs a folder chosen by hand: the project's folders as a
// strip of chips, Skip and Confirm. The choice belongs to the row, which hands it in and hears of
// presses; the panel only reports.
class ManualFolderPicker : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString&)> onSelect;   // a chip was pressed
        std::function<void(const QString&)> onConfirm;  // with the chosen folder
        std::function<void()> onSkip;
    };

    explicit ManualFolderPicker(Actions actions, QWidget* parent = nullptr);

    void setFolders(const QStringList& folders);
    void setSelection(const std::optional<QString>& folder);

    QStringList folders() const { return m_folders; }
    QList<QPushButton*> chips() const { return m_chips; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* skipButton() const { return m_skip; }

private:
    void updateChips();

    Actions m_actions;
    QStringList m_folders;
    std::optional<QString> m_selection;
    bool m_built = false;
    QLabel* m_noFolders;
    QScrollArea* m_strip;
    QHBoxLayout* m_chipRow;
    QList<QPushButton*> m_chips;
    QPushButton* m_skip;
    QPushButton* m_confirm;
};

}  // namespace kestrune
