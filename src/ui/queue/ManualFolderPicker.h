#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;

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
    // The hint names what the item is: a file or a folder.
    void setForFolder(bool folder);
    void setSelection(const std::optional<QString>& folder);

    QStringList folders() const { return m_folders; }
    QList<QPushButton*> chips() const { return m_chips; }
    // The chip that stands for the folders that do not fit, and its menu of them.
    QPushButton* moreChip() const { return m_more; }
    QMenu* moreMenu() const { return m_moreMenu; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* skipButton() const { return m_skip; }
    QLabel* hintSymbol() const { return m_symbol; }
    QLabel* hintTitle() const { return m_title; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void select(const QString& folder);
    void fitChips();
    void updateChips();

    Actions m_actions;
    QStringList m_folders;
    std::optional<QString> m_selection;
    bool m_built = false;
    QLabel* m_symbol;
    QLabel* m_title;
    QLabel* m_noFolders;
    QWidget* m_strip;
    QHBoxLayout* m_chipRow;
    QList<QPushButton*> m_chips;
    QPushButton* m_more;
    QMenu* m_moreMenu;
    QPushButton* m_skip;
    QPushButton* m_confirm;
};

}  // namespace kestrune
