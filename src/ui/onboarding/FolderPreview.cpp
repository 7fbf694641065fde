/*
 * Draws a sample folder as a root line with its subfolders indented below. Both the constructor
 * and later calls go through setFolders, which empties the column and fills it again.
 */
#include "ui/onboarding/FolderPreview.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/onboarding/OnboardingStyle.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// The labels become children of box, but the returned layout has no owner until the caller adds it
// to another one.
QHBoxLayout* folderLine(QWidget* box, const QString& name, bool root) {
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    if (!root) line->addSpacing(12);  // the indent of two spaces
    line->addWidget(symbolLabel(QStringLiteral("folder.fill"), root ? 13 : 12, box,
                                root ? palette::accent() : palette::secondaryText()));
    QLabel* label = textLabel(name, root ? 13 : 12, root ? QFont::Medium : QFont::Normal, box,
                              root ? palette::primaryText() : palette::secondaryText());
    // This font replaces the one textLabel set, so size and weight have to be given again.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(root ? 13 : 12);
    mono.setWeight(root ? QFont::Medium : QFont::Normal);
    label->setFont(mono);
    line->addWidget(label);
    line->addStretch(1);
    return line;
}

}  // namespace

FolderPreview::FolderPreview(const QString& rootName, const QStringList& subfolders, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("folderPreview"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(4);
    onboarding_style::makeCard(this, 1.0, 12);
    // The column must already be installed, as setFolders fetches it through layout() and casts it
    // without a check.
    setFolders(rootName, subfolders);
}

void FolderPreview::setFolders(const QString& rootName, const QStringList& subfolders) {
    m_subfolders = subfolders;
    auto* column = static_cast<QVBoxLayout*>(layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QLayout* line = item->layout()) {
            // Deleting a layout does not delete the widgets it arranges, so each label is deleted
            // here, before its item. For spacers widget() is null and the delete does nothing.
            while (QLayoutItem* part = line->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        }
        delete item;
    }
    column->addLayout(folderLine(this, rootName, true));
    for (const QString& name : subfolders) column->addLayout(folderLine(this, name, false));
}

}  // namespace kestrune
