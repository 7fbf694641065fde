/*
 * Turns typed text into entries of a string list owned by the caller and mirrors that list as
 * chips. Return and the add button go through addTag(), a comma through handleTextChange(); both
 * ask refuse() first and then append(). The list is the only state: after a change the chips are
 * rebuilt from it and tagsChanged() is emitted. refresh() rebuilds them without the signal.
 */
#include "ui/cardkeep/TagInputView.h"

#include "core/PathChecks.h"
#include "ui/common/FlowLayout.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/SystemColors.h"
#include "ui/common/TagChip.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrune {

// m_tags is a reference, so edits reach the caller's list directly. The chip area must stay
// declared before the chip layout, which is constructed on it.
TagInputView::TagInputView(const QString& title, const QString& placeholder, QStringList& tags, QWidget* parent)
    : QWidget(parent),
      m_tags(tags),
      m_title(textLabel(title, 12, QFont::Medium, this, palette::secondaryText())),
      m_chipArea(new QWidget(this)),
      m_chipLayout(new FlowLayout(m_chipArea, 4)),
      m_field(new QLineEdit(this)),
      m_addButton(new QToolButton(this)),
      m_refusal(textLabel(QString(), 11, QFont::Normal, this, kSystemOrange)) {
    setObjectName(QStringLiteral("TagInputView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_title);
    column->addWidget(m_chipArea);

    auto* inputRow = new QFrame(this);
    inputRow->setObjectName(QStringLiteral("tagInputRow"));
    inputRow->setStyleSheet(QStringLiteral("#tagInputRow { background: %1; border-radius: 6px; }")
                                .arg(palette::controlBackground().name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(inputRow);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    m_field->setFrame(false);
    m_field->setPlaceholderText(placeholder);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    QFont font = m_field->font();
    font.setPixelSize(12);
    m_field->setFont(font);
    m_addButton->setObjectName(QStringLiteral("addTag"));
    m_addButton->setAutoRaise(true);
    m_addButton->setCursor(Qt::PointingHandCursor);
    m_addButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    m_addButton->setIcon(QIcon(tintedSymbol(QStringLiteral("plus.circle.fill"), 14, palette::accent())));
    m_addButton->setIconSize(QSize(14, 14));
    m_addButton->setVisible(false);
    row->addWidget(m_field, 1);
    row->addWidget(m_addButton);
    column->addWidget(inputRow);
    m_refusal->setObjectName(QStringLiteral("tagRefusal"));
    m_refusal->setWordWrap(true);
    m_refusal->hide();
    column->addWidget(m_refusal);

    rebuildChips();
    connect(m_field, &QLineEdit::returnPressed, this, &TagInputView::addTag);
    connect(m_addButton, &QToolButton::clicked, this, &TagInputView::addTag);
    // Connected after the field got its first value, so that only edits run the comma handler.
    connect(m_field, &QLineEdit::textChanged, this, &TagInputView::handleTextChange);
}

QList<TagChip*> TagInputView::chips() const {
    QList<TagChip*> out;
    for (int i = 0; i < m_chipLayout->count(); ++i)
        if (auto* chip = qobject_cast<TagChip*>(m_chipLayout->itemAt(i)->widget())) out.append(chip);
    return out;
}

void TagInputView::addTag() {
    const QString tag = PathChecks::trimSpacesAndTabs(m_field->text());
    QString kept;
    // Returns before the field is cleared, so a refused text stays there to be corrected.
    if (refuse(tag, kept)) return;
    const bool added = append(tag);
    // Clearing also runs handleTextChange(), which hides the add button and any old reason. An
    // empty or duplicate text is cleared as well, but without a signal.
    m_field->clear();
    if (added) {
        rebuildChips(tag);
        emit tagsChanged();
    }
}

void TagInputView::refresh() { rebuildChips(); }

// Runs on each edit, pasted text included. With no check set, "red, blue,red" adds "red" and
// "blue", drops the second "red" and leaves the field empty.
void TagInputView::handleTextChange(const QString& text) {
    m_addButton->setVisible(!text.isEmpty());
    m_refusal->hide();
    if (!text.contains(QLatin1Char(','))) return;
    QString last, kept;
    bool added = false;
    for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = PathChecks::trimSpacesAndTabs(piece);
        // A refused piece does not stop the others; `kept` and the label end up with the last one
        // refused.
        if (refuse(tag, kept)) continue;
        if (append(tag)) {
            added = true;
            last = tag;
        }
    }
    const QString reason = m_refusal->text();
    // This calls the handler again, but `kept` comes from a split at commas and holds none, so the
    // nested call returns early.
    m_field->setText(kept);  // hides the reason again
    m_refusal->setText(reason);
    m_refusal->setVisible(!kept.isEmpty());
    if (added) {
        // Several tags added at once lead to one rebuild and one signal, and only the last chip
        // fades in.
        rebuildChips(last);
        emit tagsChanged();
    }
}

// An empty tag, or a view without a check, is not refused; append() then drops the empty one.
// `kept` changes only on refusal.
bool TagInputView::refuse(const QString& tag, QString& kept) {
    if (!m_check || tag.isEmpty()) return false;
    const std::optional<QString> reason = m_check(tag);
    if (!reason) return false;
    kept = tag;
    m_refusal->setText(*reason);
    m_refusal->show();
    return true;
}

bool TagInputView::append(const QString& tag) {
    // The comparison is exact and case-sensitive: "Raw" and "raw" can both be in the list.
    if (tag.isEmpty() || m_tags.contains(tag)) return false;
    m_tags.append(tag);
    return true;
}

void TagInputView::remove(const QString& tag) {
    if (m_tags.removeAll(tag) == 0) return;
    rebuildChips();
    emit tagsChanged();
}

void TagInputView::rebuildChips(const QString& added) {
    // takeAt() hands over the layout item, which does not own its widget, so both are disposed of
    // here. The chip goes through deleteLater() because remove() can run inside that chip's own
    // signal; hiding it keeps it from showing until then.
    while (QLayoutItem* item = m_chipLayout->takeAt(0)) {
        if (QWidget* chip = item->widget()) {
            chip->hide();
            chip->deleteLater();
        }
        delete item;
    }
    for (const QString& tag : std::as_const(m_tags)) {
        auto* chip = new TagChip(tag, m_chipArea);
        // The tag is captured by value, so the handler does not depend on the list's storage,
        // which changes on removal.
        connect(chip, &TagChip::removeRequested, this, [this, tag] { remove(tag); });
        m_chipLayout->addWidget(chip);
        if (tag == added) {
            // The new chip fades in; the layout already holds its place.
            auto* effect = new QGraphicsOpacityEffect(chip);
            chip->setGraphicsEffect(effect);
            auto* fade = new QPropertyAnimation(effect, "opacity", chip);
            fade->setDuration(kAnimationMs);
            fade->setStartValue(0.0);
            fade->setEndValue(1.0);
            fade->setEasingCurve(QEasingCurve::OutCubic);
            // Removing the effect deletes it and lets the chip paint directly again. The animation
            // is the chip's child, so a rebuild in mid-fade ends it with the chip.
            connect(fade, &QPropertyAnimation::finished, chip, [chip] { chip->setGraphicsEffect(nullptr); });
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
    }
    // Hidden when there are no chips, so the column leaves no gap between title and field.
    m_chipArea->setVisible(!m_tags.isEmpty());
}

}  // namespace kestrune
