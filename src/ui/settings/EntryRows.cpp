/*
 * Shows a list of strings as rows, each with a delete button and, where one is given, a warning
 * note. setEntries throws the old rows away and builds new ones. A delete press only reports the
 * entry's text through the callback; the row stays until the owner calls setEntries again.
 */
#include "ui/settings/EntryRows.h"

#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

EntryRows::EntryRows(std::function<void(const QString&)> onDelete, QWidget* parent, ButtonKeys button)
    : QWidget(parent), m_onDelete(std::move(onDelete)), m_button(std::move(button)), m_layout(new QVBoxLayout(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    // Hidden until setEntries brings at least one entry.
    hide();
}

void EntryRows::setEntries(const QStringList& entries, const QHash<QString, QString>& notes) {
    m_entries = entries;
    // Later: the pressed button may be among them.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // deleteLater waits for the event loop; hiding keeps the old row from showing beside
            // the new ones until then.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    for (const QString& entry : entries) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("entryRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        // The #entryRow selector limits the background and rounding to the row itself, so the
        // labels and button inside do not take them on.
        row->setStyleSheet(QStringLiteral("#entryRow { background: %1; border-radius: 4px; }")
                               .arg(kestrune::palette::controlBackground().name()));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 4, 8, 4);
        line->setSpacing(8);
        auto* text = new QLabel(row);
        QFont font = text->font();
        font.setPixelSize(11);
        text->setFont(font);
        text->setText(entry);
        // An entry containing markup such as "<b>" is shown literally.
        text->setTextFormat(Qt::PlainText);
        // value() gives an empty string for an entry without a note, so a missing note and an
        // empty one are treated alike.
        if (const QString note = notes.value(entry); !note.isEmpty()) {
            auto* texts = new QVBoxLayout;
            texts->setSpacing(1);
            texts->addWidget(text);
            auto* warning = new QLabel(note, row);
            warning->setObjectName(QStringLiteral("entryNote"));
            warning->setTextFormat(Qt::PlainText);
            warning->setWordWrap(true);
            warning->setFont(font);
            warning->setStyleSheet(QStringLiteral("color: %1;").arg(kestrune::palette::red().name()));
            texts->addWidget(warning);
            line->addLayout(texts, 1);
        } else {
            line->addWidget(text, 1);
        }
        auto* remove = new QPushButton(uiText(m_button.title), row);
        remove->setObjectName(QStringLiteral("deleteButton"));
        if (!m_button.help.isEmpty()) remove->setToolTip(uiText(m_button.help));
        font = remove->font();
        font.setPixelSize(10);
        remove->setFont(font);
        // The entry is captured by value, since the list passed in may be gone by the time of the
        // press. The callback gets text and not a position, so it cannot tell duplicates apart.
        connect(remove, &QPushButton::clicked, this, [this, entry] {
            if (m_onDelete) m_onDelete(entry);
        });
        line->addWidget(remove);
        m_layout->addWidget(row);
    }
    setVisible(!entries.isEmpty());
}

}  // namespace kestrune
