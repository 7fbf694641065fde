/*
 * Builds the top and the bottom of a question view, leaving the middle to the caller.
 * questionLayout installs the layout on the view and returns it; the caller adds its own widgets
 * and then passes the same layout to addButtonRow, which must come last to stay at the bottom.
 */
#include "ui/queue/DialogParts.h"

#include "ui/common/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune::dialogparts {

QVBoxLayout* questionLayout(QWidget* view, const QString& title, const QString& message) {
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    auto* headline = new QLabel(title, view);
    QFont font = headline->font();
    font.setBold(true);
    // Scaled from the inherited size, so the headline follows the application font: 13 pt becomes
    // 14.95 pt.
    font.setPointSizeF(font.pointSizeF() * 1.15);
    headline->setFont(font);
    headline->setAlignment(Qt::AlignHCenter);
    headline->setWordWrap(true);
    layout->addWidget(headline);
    auto* text = new QLabel(message, view);
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, kestrune::palette::secondaryText());
    text->setPalette(palette);
    layout->addWidget(text);
    return layout;
}

std::pair<QPushButton*, QPushButton*> addButtonRow(QVBoxLayout* layout, QWidget* view, const QString& cancel,
                                                   const QString& proceed) {
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    auto* cancelButton = new QPushButton(cancel, view);
    auto* proceedButton = new QPushButton(proceed, view);
    // In a dialog, an auto-default button takes over Return when it gets the focus; with this off,
    // cancel leaves Return to the proceed button.
    cancelButton->setAutoDefault(false);
    proceedButton->setDefault(true);
    proceedButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; "
                                                "padding: 5px 16px; }")
                                     .arg(kestrune::palette::accent().name()));
    row->addWidget(cancelButton);
    row->addStretch(1);
    row->addWidget(proceedButton);
    layout->addLayout(row);
    // Cancel comes first in the pair; callers unpack it by position.
    return {cancelButton, proceedButton};
}

}  // namespace kestrune::dialogparts
