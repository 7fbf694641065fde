/*
 * Puts a name conflict to the user as three exclusive choices and hands the answer to the resolve
 * handler. Each radio button is registered under the numeric value of its enum member, so choice
 * and button convert into each other without a table. Confirm reports the checked choice, while
 * cancel reports skip whatever is checked.
 */
#include "ui/queue/ConflictDialog.h"

#include "ui/common/ScrollingTextBox.h"
#include "ui/common/Text.h"
#include "ui/queue/DialogParts.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestrune {

ConflictDialog::ConflictDialog(const DownloadItem& item, ResolveHandler onResolve, QWidget* parent)
    : QWidget(parent), m_item(item), m_onResolve(std::move(onResolve)), m_choices(new QButtonGroup(this)) {
    auto* layout = dialogparts::questionLayout(this, uiText("conflict.title"), uiText("conflict.file_exists"));
    layout->addWidget(new ScrollingTextBox(QFileInfo(item.targetPath.value_or(QString())).fileName(), 100, this));

    auto* action = new QLabel(uiText("conflict.action"), this);
    layout->addWidget(action);
    auto* options = new QVBoxLayout;
    options->setSpacing(6);
    options->setContentsMargins(12, 0, 0, 0);
    const std::pair<const char*, ConflictResolution> choices[] = {
        {"conflict.overwrite", ConflictResolution::overwrite},
        {"conflict.version", ConflictResolution::version},
        {"conflict.skip", ConflictResolution::skip},
    };
    for (const auto& [key, value] : choices) {
        auto* button = new QRadioButton(uiText(QString::fromLatin1(key)), this);
        // The ids follow the enum order: overwrite is 0, version 1 and skip 2. A new choice needs
        // a button here, or setResolution finds none for it.
        m_choices->addButton(button, int(value));
        options->addWidget(button);
    }
    layout->addLayout(options);
    // Comes after the loop because it looks the button up by id. From here on one button is
    // checked, so resolution() does not meet the group's -1 for no choice.
    setResolution(ConflictResolution::skip);

    std::tie(m_cancel, m_confirm) = dialogparts::addButtonRow(layout, this, uiText("common.cancel"), uiText("common.confirm"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_onResolve(ConflictResolution::skip); });
    connect(m_confirm, &QPushButton::clicked, this, [this] { m_onResolve(resolution()); });
}

ConflictResolution ConflictDialog::resolution() const { return ConflictResolution(m_choices->checkedId()); }

void ConflictDialog::setResolution(ConflictResolution resolution) { m_choices->button(int(resolution))->setChecked(true); }

}  // namespace kestrune
