#pragma once

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kestrune {

// The rows of an editable list in a settings card: each entry's text and a button that takes it
// off the list, on a rounded background. Rebuilt from the list on every change; equal entries get
// a row each.
class EntryRows : public QWidget {
    Q_OBJECT
public:
    // The button's title and tooltip keys: Delete for entries that are only text, another word
    // where an entry names something the button leaves alone (a folder on disk).
    struct ButtonKeys {
        QString title;
        QString help;
    };

    explicit EntryRows(std::function<void(const QString& entry)> onDelete, QWidget* parent = nullptr,
                       ButtonKeys button = {QStringLiteral("common.delete"), {}});
    // `notes` says something of an entry under its text, as a warning ("not there").
    void setEntries(const QStringList& entries, const QHash<QString, QString>& notes = {});
    const QStringList& entries() const { return m_entries; }

private:
    std::function<void(const QString&)> m_onDelete;
    ButtonKeys m_button;
    QStringList m_entries;
    QVBoxLayout* m_layout;
};

}  // namespace kestrune
