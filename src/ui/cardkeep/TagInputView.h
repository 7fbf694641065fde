#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace kestrune {

class FlowLayout;
class TagChip;

// Edits a list of short texts in place: chips that wrap over rows, each with a remove button, and
// a field whose Return, add button or comma commits what was typed. Empty texts and exact
// duplicates are never added; a text the owner's check refuses stays in the field, its reason
// in a line below.
class TagInputView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAnimationMs = 150;
    // Why a trimmed text cannot be added; nothing when it can.
    using Check = std::function<std::optional<QString>(const QString& text)>;

    // `tags` belongs to the caller and must outlive the view.
    TagInputView(const QString& title, const QString& placeholder, QStringList& tags, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QToolButton* addButton() const { return m_addButton; }
    QLabel* refusalLabel() const { return m_refusal; }
    void setCheck(Check check) { m_check = std::move(check); }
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
    // Shows why `tag` cannot be added, and keeps it for the field; false when it can be.
    bool refuse(const QString& tag, QString& kept);
    void remove(const QString& tag);
    void rebuildChips(const QString& added = {});

    QStringList& m_tags;
    QLabel* m_title;
    QWidget* m_chipArea;
    FlowLayout* m_chipLayout;
    QLineEdit* m_field;
    QToolButton* m_addButton;
    QLabel* m_refusal;
    Check m_check;
};

}  // namespace kestrune
