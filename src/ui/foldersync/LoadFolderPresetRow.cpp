/*
 * Builds one row of the preset list and keeps two kinds of content apart: the texts, written from
 * the preset by showPreset, and the state (folder icon, warning, spinner, load button), written by
 * showState from m_loading and m_folderPresent. Changes come in through setPreset, setLoading and
 * refreshFolderPresence, and each ends in the one that redraws its kind. The row carries out
 * nothing itself: the button and the menu only emit signals, which the owner answers.
 */
#include "ui/foldersync/LoadFolderPresetRow.h"

#include "ui/common/Labels.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {
// Takes trailing slashes off first, as the text after the last slash would otherwise be empty:
// "/Media/Clips/" becomes "/Media/Clips", whose last slash is at 6, so the text from 7 on is
// "Clips". A path with no slash comes back whole, since lastIndexOf gives -1 and mid starts at 0.
QString lastComponent(QString path) {
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    return path.mid(path.lastIndexOf(u'/') + 1);
}
// White, as the prominent button's title.
QIcon loadIcon() { return QIcon(tintedSymbol(QStringLiteral("arrow.right.circle.fill"), 14, Qt::white)); }
}  // namespace

LoadFolderPresetRow::LoadFolderPresetRow(const LoadFolderPreset& preset, bool isLoading, QWidget* parent)
    : QFrame(parent), m_preset(preset), m_loading(isLoading) {
    setObjectName(QStringLiteral("LoadFolderPresetRow"));
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 6, 4, 6);
    row->setSpacing(10);

    m_icon = new QLabel(this);
    m_icon->setFixedWidth(28);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_name = textLabel({}, 12, QFont::Medium, this);
    texts->addWidget(m_name);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    m_folder = textLabel({}, 10, QFont::Normal, this, palette::secondaryText());
    m_arrow = textLabel(QStringLiteral("→"), 10, QFont::Normal, this, withOpacity(palette::secondaryText(), 0.5));
    m_bin = textLabel({}, 10, QFont::Normal, this, palette::accent());
    line->addWidget(m_folder);
    line->addWidget(m_arrow);
    line->addWidget(m_bin);
    line->addStretch();
    texts->addLayout(line);
    m_notFound = textLabel(uiText("loadfolder.folder_not_found"), 9, QFont::Normal, this, QColor(Qt::red));
    texts->addWidget(m_notFound);
    row->addLayout(texts, 1);

    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("presetMenu"));
    m_menuButton->setIcon(Symbols::icon("ellipsis.circle"));
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    auto* menu = new QMenu(m_menuButton);
    m_editAction = menu->addAction(Symbols::icon("pencil"), uiText("loadfolder.edit"));
    menu->addSeparator();
    m_deleteAction = menu->addAction(Symbols::icon("trash"), uiText("loadfolder.delete"));
    m_menuButton->setMenu(menu);
    connect(m_editAction, &QAction::triggered, this, &LoadFolderPresetRow::editRequested);
    connect(m_deleteAction, &QAction::triggered, this, &LoadFolderPresetRow::deleteRequested);
    row->addWidget(m_menuButton);

    m_loadButton = smallButton(uiText("loadfolder.load"), this, true);
    m_loadButton->setObjectName(QStringLiteral("loadButton"));
    m_loadButton->setIcon(loadIcon());
    // While loading, the button holds a spinner in place of its label.
    m_loadButton->setMinimumWidth(m_loadButton->sizeHint().width());
    // The layout sits on the button itself, so the spinner is centred over the place of the label.
    auto* inButton = new QHBoxLayout(m_loadButton);
    inButton->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(12, m_loadButton);
    inButton->addWidget(m_spinner, 0, Qt::AlignCenter);
    row->addWidget(m_loadButton);
    connect(m_loadButton, &QPushButton::clicked, this, &LoadFolderPresetRow::loadRequested);

    // Both calls are needed: the first fills the texts, the second asks the disk and then runs
    // showState, which gives the icon, warning, spinner and button their first look.
    showPreset();
    refreshFolderPresence();
}

// Changes the texts only. The folder is not looked at here, so m_folderPresent keeps its last
// answer until the next refreshFolderPresence.
void LoadFolderPresetRow::setPreset(const LoadFolderPreset& preset) {
    m_preset = preset;
    showPreset();
}

void LoadFolderPresetRow::setLoading(bool loading) {
    if (m_loading == loading) return;
    m_loading = loading;
    showState();
}

void LoadFolderPresetRow::refreshFolderPresence() {
    // A link to a folder counts; a file does not.
    m_folderPresent = QFileInfo(m_preset.folderPath).isDir();
    showState();
}

void LoadFolderPresetRow::showPreset() {
    m_name->setText(m_preset.displayName);
    m_folder->setText(lastComponent(m_preset.folderPath));
    // An unset bin and an empty one are shown alike: neither the arrow nor the bin label.
    const bool hasBin = m_preset.premiereBinPath && !m_preset.premiereBinPath->isEmpty();
    m_arrow->setVisible(hasBin);
    m_bin->setVisible(hasBin);
    m_bin->setText(hasBin ? *m_preset.premiereBinPath : QString());
}

void LoadFolderPresetRow::showState() {
    if (m_folderPresent) setSymbol(m_icon, "folder.fill", 20, withOpacity(palette::accent(), 0.7));
    else setSymbol(m_icon, "folder.badge.questionmark", 20, withOpacity(QColor(Qt::red), 0.6));
    m_notFound->setVisible(!m_folderPresent);
    m_spinner->setVisible(m_loading);
    // With text and icon gone the button would shrink; the minimum width set in the constructor
    // holds it at its labelled size.
    m_loadButton->setText(m_loading ? QString() : uiText("loadfolder.load"));
    m_loadButton->setIcon(m_loading ? QIcon() : loadIcon());
    // Both conditions count: a row that is loading, or whose folder is missing, cannot start a
    // load.
    m_loadButton->setEnabled(!m_loading && m_folderPresent);
}

void LoadFolderPresetRow::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    m_hovered = true;
    // The disk is asked once as the pointer comes in, and the answer is kept for the paints that
    // follow.
    refreshFolderPresence();
    update();
}

void LoadFolderPresetRow::leaveEvent(QEvent* event) {
    QFrame::leaveEvent(event);
    m_hovered = false;
    update();
}

void LoadFolderPresetRow::paintEvent(QPaintEvent* event) {
    // The rounded tint goes on before the frame's own painting, so it stays behind it.
    if (m_hovered) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, withOpacity(palette::accent(), 0.05));
    }
    QFrame::paintEvent(event);
}

}  // namespace kestrune
