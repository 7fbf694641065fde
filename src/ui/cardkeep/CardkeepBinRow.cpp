/*
 * Shows one editable bin entry and turns the user's actions into signals. The row changes nothing
 * in the card configuration itself: it asks for a rename or a removal, and the owner answers
 * through display or revertName.
 */
#include "ui/cardkeep/CardkeepBinRow.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace kestrune {

CardkeepBinRow::CardkeepBinRow(const CardkeepSubfolderBin& bin, int fileCount, QWidget* parent)
    : QWidget(parent),
      m_id(bin.id),
      m_name(new QLineEdit(this)),
      m_count(textLabel(QString(), 10, QFont::Normal, this, palette::secondaryText())),
      m_remove(new QToolButton(this)) {
    setObjectName(QStringLiteral("CardkeepBinRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(symbolLabel(QStringLiteral("folder.fill"), 11, this, palette::accent()));
    QFont font = m_name->font();
    font.setPixelSize(12);
    m_name->setFont(font);
    row->addWidget(m_name, 1);
    m_count->setMinimumWidth(50);
    m_count->setAlignment(Qt::AlignCenter);
    row->addWidget(m_count);
    m_remove->setObjectName(QStringLiteral("removeBin"));
    m_remove->setAutoRaise(true);
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    m_remove->setIcon(QIcon(tintedSymbol(QStringLiteral("xmark.circle.fill"), 13, palette::secondaryText())));
    m_remove->setIconSize(QSize(13, 13));
    row->addWidget(m_remove);
    display(bin, fileCount);
    connect(m_remove, &QToolButton::clicked, this, &CardkeepBinRow::removeRequested);
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        // Editing also ends when nothing was changed, so only text that differs from the last
        // displayed name asks for a rename.
        if (m_name->text() != m_committedName) emit renameRequested(m_name->text());
    });
}

// Typed text survives only while the field both has focus and was modified by hand. The committed
// name is updated either way, so revertName goes back to the newest one.
void CardkeepBinRow::display(const CardkeepSubfolderBin& bin, int fileCount) {
    m_committedName = bin.name;
    if (!m_name->hasFocus() || !m_name->isModified()) m_name->setText(bin.name);
    m_count->setText(uiPlural(QStringLiteral("cardkeep.cardconfig.bins.file_count"), fileCount));
}

// setText does not emit editingFinished, so putting the name back asks for no further rename.
void CardkeepBinRow::revertName() {
    m_name->setText(m_committedName);
}

}  // namespace kestrune
