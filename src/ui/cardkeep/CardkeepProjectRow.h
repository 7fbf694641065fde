#pragma once

#include "core/NLEType.h"
#include "ui/cardkeep/CardkeepProjectList.h"

#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace kestrune {

// A row of the project list: star, folder, name with the editor's badge when the editor has it open,
// the folder's age, and a check when chosen. The active-project row is the same without a star.
class CardkeepProjectRow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { listed, activeProject };
    CardkeepProjectRow(Kind kind, QWidget* parent = nullptr);

    // `editor`: the editor that has this folder open, if any. `label`: what the row calls the
    // folder where the list holds another of its name; empty: its name.
    void setItem(const ProjectListItem& item, std::optional<NLEType> editor, bool selected,
                 const QString& label = {});
    QString shownName() const;
    // The age of the folder's date relative to `now` (seconds since 1970).
    void refreshDate(double now);

    const ProjectListItem& item() const { return m_item; }
    bool isActive() const { return m_editor.has_value(); }
    bool isSelected() const { return m_selected; }
    QToolButton* starButton() const { return m_star; }
    QLabel* badge() const { return m_badge; }
    QString dateText() const;

signals:
    void clicked();
    void starClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Kind m_kind;
    ProjectListItem m_item;
    std::optional<NLEType> m_editor;
    bool m_selected = false;
    QToolButton* m_star = nullptr;
    QLabel* m_folder;
    QLabel* m_name;
    QLabel* m_badge;
    QLabel* m_detail;
    QLabel* m_check;
};

}  // namespace kestrune
