#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kestrune {

// The rows of an editable list in a settings card: each entry's text and a Delete button, on a
// rounded background. Rebuilt from the list on every change; equal entries get a row each.
class EntryRows : public QWidget {
    Q_OBJECT
public:
    explicit EntryRows(std::function<void(const QString& entry)> onDelete, QWidget* parent = nullptr);
    void setEntries(const QStringList& entries);
    const QStringList& entries() const { return m_entries; }

private:
    std::function<void(const QString&)> m_onDelete;
    QStringList m_entries;
    QVBoxLayout* m_layout;
};

}  // namespace kestrune
