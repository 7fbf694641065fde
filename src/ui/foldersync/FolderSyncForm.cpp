/*
 * Supplies the common layout and project picker of the folder-sync forms. Construction takes two
 * steps: the constructor only stores its arguments, and the subclass then makes its folder box and
 * passes it to build(), which creates the controls. Until build() has run, the control accessors
 * return null and neither fillProjects() nor selectedProjectPath() may be called. Back and Cancel
 * emit dismissed() directly, while the confirm button goes through the subclass's confirm().
 */
#include "ui/foldersync/FolderSyncForm.h"

#include "app/AppState.h"
#include "ui/common/Labels.h"
#include "ui/common/ProjectLabels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"
#include "ui/common/VerticalScrollArea.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

FolderSyncForm::FolderSyncForm(AppState& appState, const QString& titleKey, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_titleKey(titleKey) {}

// Without a current row currentData() is an invalid QVariant, which turns into an empty string
// just like the select row's data.
QString FolderSyncForm::selectedProjectPath() const { return m_picker->currentData().toString(); }

QWidget* FolderSyncForm::folderBoxFrame(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("folderBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#folderBox { background: %1; border-radius: 8px; }")
                           .arg(withOpacity(palette::controlBackground(), 0.5).name(QColor::HexArgb)));
    return box;
}

void FolderSyncForm::build(QWidget* folderBox, const QString& binDescription, const QString& confirmTitle) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QHBoxLayout* headerRow = nullptr;
    QWidget* header = makeBar(QStringLiteral("formHeader"), this, 10, &headerRow);
    m_back = kestrune::backButton(header);
    headerRow->addWidget(m_back);
    headerRow->addWidget(textLabel(uiText(m_titleKey), 13, QFont::DemiBold, header));
    headerRow->addStretch();
    column->addWidget(header);

    // The form takes the popover's width; long names and paths are cut, never scrolled sideways.
    auto* scroll = new VerticalScrollArea(this);
    auto* page = new QWidget(scroll);
    auto* sections = new QVBoxLayout(page);
    sections->setContentsMargins(12, 12, 12, 12);
    sections->setSpacing(16);
    // Adds a caption with its controls 8 apart below it; the sections themselves stand 16 apart.
    const auto section = [&](const QString& captionKey, const QList<QWidget*>& controls) {
        auto* box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(textLabel(uiText(captionKey), 12, QFont::DemiBold, page, palette::secondaryText()));
        for (QWidget* control : controls) box->addWidget(control);
        sections->addLayout(box);
    };
    // The subclass made the box before the page existed, so it moves to the page here and scrolls
    // with the other sections.
    folderBox->setParent(page);
    section(QStringLiteral("foldersync.source_folder"), {folderBox});
    m_picker = new QComboBox(page);
    m_picker->setObjectName(QStringLiteral("projectPicker"));
    // The picker's width hint comes from 12 characters instead of its longest label, so a long
    // project name cannot widen the form.
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_picker->setMinimumContentsLength(12);
    section(QStringLiteral("foldersync.premiere_project"), {m_picker});
    m_bin = new QLineEdit(page);
    m_bin->setObjectName(QStringLiteral("binField"));
    m_bin->setPlaceholderText(uiText("foldersync.bin_placeholder"));
    m_bin->setMinimumWidth(0);
    auto* note = textLabel(binDescription, 10, QFont::Normal, page, palette::secondaryText());
    note->setWordWrap(true);
    section(QStringLiteral("foldersync.premiere_bin"), {m_bin, note});
    // Takes up the spare height, so the sections stay at the top of a tall popover.
    sections->addStretch();
    scroll->setWidget(page);
    column->addWidget(scroll, 1);

    column->addWidget(dividerLine(this));
    QHBoxLayout* footerRow = nullptr;
    QWidget* footer = makeBar(QStringLiteral("formFooter"), this, 10, &footerRow);
    m_cancel = smallButton(uiText("common.cancel"), footer);
    m_confirm = smallButton(confirmTitle, footer, true);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    footerRow->addWidget(m_cancel);
    footerRow->addStretch();
    footerRow->addWidget(m_confirm);
    column->addWidget(footer);

    connect(m_back, &QPushButton::clicked, this, &FolderSyncForm::dismissed);
    connect(m_cancel, &QPushButton::clicked, this, &FolderSyncForm::dismissed);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // Checked at the click as well, so confirm() runs only while the form's input allows it.
        if (m_confirm->isEnabled()) confirm();
    });
}

// An empty path selects the select row if there is one. A path that is not found gives index -1,
// which clears the selection.
void FolderSyncForm::fillProjects(bool withSelectRow, const QString& path) {
    // Clearing and refilling would otherwise report index changes for half-filled lists. Callers
    // that depend on the selection must update themselves afterwards.
    const QSignalBlocker quiet(m_picker);
    m_picker->clear();
    if (withSelectRow) m_picker->addItem(uiText("foldersync.select_project"), QString());
    const QList<ProjectInfo>& projects = m_appState.recentProjects();
    // Labels and projects are paired by index below, so the two lists must match in length and
    // order.
    const QStringList labels = projectLabels(projects, ownFoldersOf(m_appState.pathResolver()));
    for (qsizetype i = 0; i < projects.size(); ++i) m_picker->addItem(labels[i], projects[i].projectPath);
    // A project not in the list shows no selection until one is picked.
    m_picker->setCurrentIndex(m_picker->findData(path));
}

}  // namespace kestrune
