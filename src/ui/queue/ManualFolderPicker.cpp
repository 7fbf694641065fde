#include "ui/queue/ManualFolderPicker.h"

#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrune {

namespace {

const QColor kPickerOrange(255, 149, 0);

QPushButton* miniButton(const QString& title, bool prominent, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    QFont font = button->font();
    font.setPixelSize(10);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    const QColor accent = palette::accent();
    button->setStyleSheet(prominent ? QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                                     "border-radius: 4px; padding: 2px 10px; }"
                                                     "QPushButton:disabled { background: %2; }")
                                          .arg(accent.name(), QColor(accent.red(), accent.green(), accent.blue(), 90)
                                                                  .name(QColor::HexArgb))
                                    : QStringLiteral("QPushButton { border: 1px solid rgba(0,0,0,0.2); border-radius: "
                                                     "4px; padding: 2px 10px; background: white; }"));
    return button;
}

}  // namespace

ManualFolderPicker::ManualFolderPicker(Actions actions, QWidget* parent)
    : QFrame(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("ManualFolderPicker"));
    setStyleSheet(QStringLiteral("QFrame#ManualFolderPicker { background: rgba(255,149,0,20); border: 1px solid "
                                 "rgba(255,149,0,64); border-radius: 6px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(Symbols::pixmap(QStringLiteral("questionmark.circle.fill"), 14));
    header->addWidget(symbol);
    auto* title = new QLabel(uiText(QStringLiteral("classification.manual_needed")), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(11);
    titleFont.setWeight(QFont::Medium);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    column->addLayout(header);

    m_noFolders = new QLabel(uiText(QStringLiteral("classification.no_folders")), this);
    QFont small = m_noFolders->font();
    small.setPixelSize(10);
    m_noFolders->setFont(small);
    m_noFolders->setStyleSheet(QStringLiteral("color: %1;").arg(palette::secondaryText().name(QColor::HexArgb)));
    column->addWidget(m_noFolders);

    // One line of chips that scrolls sideways, without scroll bars.
    m_strip = new QScrollArea(this);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setWidgetResizable(true);
    m_strip->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* chipHolder = new QWidget(m_strip);
    m_chipRow = new QHBoxLayout(chipHolder);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(6);
    m_chipRow->addStretch();
    m_strip->setWidget(chipHolder);
    m_strip->setFixedHeight(24);
    column->addWidget(m_strip);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_skip = miniButton(uiText(QStringLiteral("classification.skip")), false, this);
    m_skip->setObjectName(QStringLiteral("skipButton"));
    m_confirm = miniButton(uiText(QStringLiteral("classification.confirm")), true, this);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    buttons->addWidget(m_skip);
    buttons->addWidget(m_confirm);
    buttons->addStretch();
    column->addLayout(buttons);

    connect(m_skip, &QPushButton::clicked, this, [this] {
        if (m_actions.onSkip) m_actions.onSkip();
    });
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        if (m_selection && m_actions.onConfirm) m_actions.onConfirm(*m_selection);
    });
    setFolders({});
}

void ManualFolderPicker::setFolders(const QStringList& folders) {
    if (m_built && folders == m_folders) return;
    m_built = true;
    m_folders = folders;
    for (QPushButton* chip : m_chips) chip->deleteLater();
    m_chips.clear();
    for (const QString& name : folders) {
        auto* chip = new QPushButton(name, m_strip->widget());
        chip->setObjectName(QStringLiteral("folderChip"));
        chip->setFlat(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::NoFocus);  // in the queue the space key previews the selection
        QFont font = chip->font();
        font.setPixelSize(10);
        chip->setFont(font);
        connect(chip, &QPushButton::clicked, this, [this, name] {
            if (m_actions.onSelect) m_actions.onSelect(name);
        });
        m_chipRow->insertWidget(m_chipRow->count() - 1, chip);
        m_chips.append(chip);
    }
    m_noFolders->setVisible(folders.isEmpty());
    m_strip->setVisible(!folders.isEmpty());
    updateChips();
}

void ManualFolderPicker::setSelection(const std::optional<QString>& folder) {
    m_selection = folder;
    updateChips();
}

void ManualFolderPicker::updateChips() {
    const QString accent = palette::accent().name();
    for (QPushButton* chip : m_chips) {
        const bool selected = m_selection && *m_selection == chip->text();
        chip->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                                      "border-radius: 4px; padding: 4px 8px; }")
                                           .arg(accent)
                                     : QStringLiteral("QPushButton { background: rgba(128,128,128,38); border: none; "
                                                      "border-radius: 4px; padding: 4px 8px; }"));
    }
    m_confirm->setEnabled(m_selection.has_value());
}

}  // namespace kestrune
