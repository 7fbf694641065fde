/*
 * Builds the form that makes a load-folder preset and reports the result through saved(), storing
 * nothing itself. A folder from the dialog passes through setFolder(), which shows its last path
 * component and has the save button updated. canSave() and save() are the hooks the base class
 * asks for; they read the stored path and the base's name and bin fields.
 */
#include "ui/foldersync/AddLoadFolderForm.h"

#include "ui/common/FolderPanel.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kestrune {

AddLoadFolderForm::AddLoadFolderForm(const PopoverContext& context, QWidget* parent)
    : LoadFolderForm(QStringLiteral("loadfolder.add_title"), parent), m_context(context) {
    setObjectName(QStringLiteral("AddLoadFolderForm"));
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("folderBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#folderBox { background: %1; border-radius: 6px; }")
                           .arg(palette::controlBackground().name()));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 6, 8, 6);
    m_folderLabel = textLabel({}, 12, QFont::Normal, box);
    m_folderLabel->setObjectName(QStringLiteral("folderName"));
    m_folderLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_folderLabel, 1);
    m_choose = smallButton(uiText("loadfolder.choose_folder"), box);
    m_choose->setObjectName(QStringLiteral("chooseButton"));
    row->addWidget(m_choose);
    connect(m_choose, &QPushButton::clicked, this, &AddLoadFolderForm::chooseFolder);
    // build() comes before setFolder({}), which shows the empty state and updates the save button.
    build(box);
    setFolder({});
}

void AddLoadFolderForm::setFolder(const QString& path) {
    m_folderPath = path;
    if (path.isEmpty()) {
        m_folderLabel->setText(uiText("loadfolder.no_folder_selected"));
        setLabelColor(m_folderLabel, palette::secondaryText());
    } else {
        // Trailing slashes go first, or the part after the last slash would be empty:
        // "/Media/Clips/" becomes "/Media/Clips" and shows "Clips". The size test stops at "/"
        // itself, which leaves an empty label.
        QString folder = path;
        while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
        // m_folderPath keeps the path as it came; only the label is shortened.
        m_folderLabel->setText(folder.mid(folder.lastIndexOf(u'/') + 1));
        setLabelColor(m_folderLabel, {});
    }
    updateSaveEnabled();
}

void AddLoadFolderForm::chooseFolder() {
    FolderPanel::Request request;
    request.message = uiText("loadfolder.choose_folder_message");
    // The popover's window, not this form: the form may go while the dialog is up.
    request.parentWindow = window();
    request.startFolder = m_folderPath;
    request.holdPopover = m_context.setPopoverBehavior;
    FolderPanel::choose(request, this, [this](const std::optional<QString>& folder) {
        if (!folder) return;
        setFolder(*folder);
        // setFolder() must have run by now, since the suggested name is the text it put in the
        // label.
        if (nameField()->text().isEmpty()) nameField()->setText(m_folderLabel->text());
    });
}

bool AddLoadFolderForm::canSave() const { return !m_folderPath.isEmpty() && !nameField()->text().isEmpty(); }

void AddLoadFolderForm::save() { emit saved(m_folderPath, nameField()->text(), binPath()); }

}  // namespace kestrune
