/*
 * Builds the form for loading a folder: a header with a back button, then a scrolling page with
 * the folder control, a name, a bin and the save button. The constructor keeps only the title key;
 * build creates the widgets around a folder control supplied by its caller, and has to run before
 * binPath or updateSaveEnabled, which use them. Back is passed on as cancelled, while save runs
 * only if canSave agrees.
 */
#include "ui/foldersync/LoadFolderForm.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/VerticalScrollArea.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

LoadFolderForm::LoadFolderForm(const QString& titleKey, QWidget* parent) : QWidget(parent), m_titleKey(titleKey) {}

// An empty field becomes nullopt, so callers can tell "no bin given" from a path without testing
// for an empty string.
std::optional<QString> LoadFolderForm::binPath() const {
    const QString text = m_bin->text();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

void LoadFolderForm::build(QWidget* folderBox) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 6, 12, 6);
    m_back = kestrune::backButton(this);
    header->addWidget(m_back);
    header->addWidget(textLabel(uiText(m_titleKey), 13, QFont::DemiBold, this));
    header->addStretch();
    column->addLayout(header);
    column->addWidget(dividerLine(this));

    // Captions beside their fields: the whole form and its Save fit the popover at its least
    // height. The fields still scroll, never sideways, should a larger font need more.
    auto* scroll = new VerticalScrollArea(this);
    auto* page = new QWidget(scroll);
    auto* content = new QVBoxLayout(page);
    content->setContentsMargins(12, 8, 12, 8);
    content->setSpacing(8);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    const auto section = [&](const QString& captionKey, QWidget* control) {
        // Read once, before anything is added: the caption makes the count grow, and asking again
        // would put the control one row below it.
        const int row = grid->rowCount();
        auto* caption = textLabel(uiText(captionKey), 11, QFont::Medium, page, palette::secondaryText());
        grid->addWidget(caption, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(control, row, 1);
    };
    const auto field = [&](const QString& placeholderKey) {
        auto* edit = new QLineEdit(page);
        edit->setPlaceholderText(uiText(placeholderKey));
        edit->setMinimumWidth(0);
        QFont font = edit->font();
        font.setPixelSize(12);
        edit->setFont(font);
        return edit;
    };
    // The page takes over the folder control, which from here on is destroyed with the form.
    folderBox->setParent(page);
    section(QStringLiteral("loadfolder.folder_label"), folderBox);
    m_name = field(QStringLiteral("loadfolder.name_placeholder"));
    m_name->setObjectName(QStringLiteral("nameField"));
    section(QStringLiteral("loadfolder.name_label"), m_name);
    m_bin = field(QStringLiteral("loadfolder.bin_placeholder"));
    m_bin->setObjectName(QStringLiteral("binField"));
    section(QStringLiteral("loadfolder.bin_label"), m_bin);
    // What an empty field means, under it: the field itself holds only the example.
    m_binNote = textLabel(uiText("loadfolder.bin_description"), 10, QFont::Normal, page, palette::secondaryText());
    m_binNote->setWordWrap(true);
    grid->addWidget(m_binNote, grid->rowCount(), 1);
    content->addLayout(grid);
    auto* footer = new QHBoxLayout;
    footer->addStretch();
    m_save = smallButton(uiText("loadfolder.save"), page, true);
    m_save->setObjectName(QStringLiteral("saveButton"));
    footer->addWidget(m_save);
    content->addLayout(footer);
    content->addStretch();
    // Set only now that the page has its layout, as a scroll area requires.
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    connect(m_back, &QPushButton::clicked, this, &LoadFolderForm::cancelled);
    connect(m_save, &QPushButton::clicked, this, [this] {
        // Asked again at the click, because the button's state is refreshed only when the name
        // changes or updateSaveEnabled is called, and may lag behind other conditions.
        if (canSave()) save();
    });
    // The bin field is not connected, as it may stay empty. The direct call that follows gives the
    // button its first state, before any typing, and needs m_save to exist.
    connect(m_name, &QLineEdit::textChanged, this, &LoadFolderForm::updateSaveEnabled);
    updateSaveEnabled();
}

void LoadFolderForm::updateSaveEnabled() { m_save->setEnabled(canSave()); }

}  // namespace kestrune
