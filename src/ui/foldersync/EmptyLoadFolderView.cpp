#include "ui/foldersync/EmptyLoadFolderView.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

EmptyLoadFolderView::EmptyLoadFolderView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EmptyLoadFolderView"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(symbolLabel("folder.badge.plus", 40, this, withOpacity(palette::secondaryText(), 0.5)), 0,
                      Qt::AlignCenter);
    column->addWidget(textLabel(uiText("loadfolder.empty_title"), 13, QFont::Medium, this, palette::secondaryText()), 0,
                      Qt::AlignCenter);
    auto* description = textLabel(uiText("loadfolder.empty_description"), 11, QFont::Normal, this,
                                  withOpacity(palette::secondaryText(), 0.7));
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignCenter);
    description->setContentsMargins(20, 0, 20, 0);
    column->addWidget(description);
    m_addButton = smallButton(uiText("loadfolder.add_first"), this, true);
    m_addButton->setIcon(Symbols::icon("plus"));
    column->addWidget(m_addButton, 0, Qt::AlignCenter);
    column->addStretch();
    connect(m_addButton, &QPushButton::clicked, this, &EmptyLoadFolderView::addRequested);
}

}  // namespace kestrune
