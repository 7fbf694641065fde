#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kestrune {

class FlowLayout;
class TagChip;

// Edits a list of short texts in place: chips that wrap over rows, each with a remove button, and
// a field whose Return, add button or comma commits what was typed. Empty texts and exact
// duplicates are never added.
class TagInputView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 150;

    // `tags` belongs to the caller and must outlive the view.
    TagInputView(const QString& title, const QString& placeholder, QStringList& tags, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QToolButton* addButton() const { return m_addButton; }
    QWidget* chipArea() const { return m_chipArea; }
    FlowLayout* chipLayout() const { return m_chipLayout; }
    QList<TagChip*> chips() const;

    // Commits the typed text (trimmed of spaces and tabs) and empties the field.
    void addTag();
    // Shows the list as it stands, after the caller changed it.
    void refresh();

signals:
    void tagsChanged();

private:
    void handleTextChange(const QString& text);
    bool append(const QString& tag);
    void remove(const QString& tag);
    void rebuildChips(const QString& added = {});

    QStringList& m_tags;
    QLabel* m_title;
    QWidget* m_chipArea;
    FlowLayout* m_chipLayout;
    QLineEdit* m_field;
    QToolButton* m_addButton;
};

}  // namespace kestrune
