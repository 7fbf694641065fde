/*
 * Builds the form that edits a load-folder preset, showing the folder as plain text and filling
 * the base class's fields from a copy of the preset. save() emits the new name and bin path
 * without the folder, so a receiver identifies the preset by other means, such as preset().
 */
#include "ui/foldersync/EditLoadFolderForm.h"

#include "ui/common/ElidedLabel.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kestrune {

EditLoadFolderForm::EditLoadFolderForm(const LoadFolderPreset& preset, QWidget* parent)
    : LoadFolderForm(QStringLiteral("loadfolder.edit_title"), parent), m_preset(preset) {
    setObjectName(QStringLiteral("EditLoadFolderForm"));
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("folderBox"));
    // Lets the plain widget paint its style sheet background; the #folderBox selector keeps that
    // style off the label inside.
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#folderBox { background: %1; border-radius: 6px; }")
                           .arg(palette::controlBackground().name()));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 6, 8, 6);
    m_folderLabel = pathLabel(preset.folderPath, 12, palette::secondaryText(), box);
    m_folderLabel->setObjectName(QStringLiteral("folderPath"));
    column->addWidget(m_folderLabel);
    // The name and bin fields are filled only after build().
    build(box);
    nameField()->setText(preset.displayName);
    binField()->setText(preset.premiereBinPath.value_or(QString()));
}

bool EditLoadFolderForm::canSave() const { return !nameField()->text().isEmpty(); }

void EditLoadFolderForm::save() { emit saved(nameField()->text(), binPath()); }

}  // namespace kestrune
