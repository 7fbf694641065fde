/*
 * Builds a small panel that offers folder names as a row of chips and reports presses through
 * callbacks. A press does not change the panel's own selection: select() calls onSelect, and the
 * highlight moves when the owner answers with setSelection(). setFolders() rebuilds the chips,
 * fitChips() decides how many fit in the strip and puts the rest in a menu, and updateChips()
 * paints the highlight and enables Confirm. m_chips and m_folders run in parallel, index for
 * index, and the menu holds the names from the first hidden index on.
 */
#include "ui/queue/ManualFolderPicker.h"

#include "core/Localization.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// A folder's name as it stands: "Sound & Music" is no keyboard shortcut.
QString shownAsIs(QString name) { return name.replace(u'&', QStringLiteral("&&")); }

// The same orange as the translucent fill and border in the constructor's style sheet; a change
// here needs the same change there.
const QColor kPickerOrange(255, 149, 0);

QPushButton* miniButton(const QString& title, bool prominent, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    QFont font = button->font();
    font.setPixelSize(10);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    const QColor accent = palette::accent();
    // The disabled colour is the accent with an alpha of 90. HexArgb writes that alpha into the
    // name as #AARRGGBB; a plain name() would drop it and a disabled button would look enabled.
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
    m_symbol = symbolLabel(QStringLiteral("questionmark.circle.fill"), 14, this, kPickerOrange);
    m_symbol->setObjectName(QStringLiteral("hintSymbol"));
    header->addWidget(m_symbol);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("hintTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(11);
    titleFont.setWeight(QFont::Medium);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);  // a longer language's hint takes a second line, never cut
    header->addWidget(m_title, 1);
    // Needs m_title to exist; the file wording stands until the owner says the item is a folder.
    setForFolder(false);
    column->addLayout(header);

    m_noFolders = new QLabel(uiText(QStringLiteral("classification.no_folders")), this);
    QFont small = m_noFolders->font();
    small.setPixelSize(10);
    m_noFolders->setFont(small);
    m_noFolders->setStyleSheet(QStringLiteral("color: %1;").arg(palette::secondaryText().name(QColor::HexArgb)));
    column->addWidget(m_noFolders);

    // One line of whole chips: those that do not fit wait behind a last "+n" chip with a menu,
    // so no name is ever cut and every folder can be chosen.
    m_strip = new QWidget(this);
    m_strip->setObjectName(QStringLiteral("chipStrip"));
    m_strip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);  // as wide as the panel, never wider
    m_strip->setFixedHeight(24);
    // How many chips fit depends on the strip's laid-out width, so its resizes are watched and
    // lead back to fitChips().
    m_strip->installEventFilter(this);
    m_chipRow = new QHBoxLayout(m_strip);
    m_chipRow->setContentsMargins(0, 0, 0, 0);
    m_chipRow->setSpacing(6);
    m_more = new QPushButton(m_strip);
    m_more->setObjectName(QStringLiteral("moreChip"));
    m_more->setFlat(true);
    m_more->setCursor(Qt::PointingHandCursor);
    m_more->setFocusPolicy(Qt::NoFocus);
    QFont chipFont = m_more->font();
    chipFont.setPixelSize(10);
    m_more->setFont(chipFont);
    m_moreMenu = new QMenu(m_more);
    connect(m_more, &QPushButton::clicked, this,
            [this] { m_moreMenu->popup(m_more->mapToGlobal(QPoint(0, m_more->height()))); });
    m_chipRow->addWidget(m_more);
    m_chipRow->addStretch();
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
        // Confirm is disabled without a selection; the check also guards the dereference.
        if (m_selection && m_actions.onConfirm) m_actions.onConfirm(*m_selection);
    });
    // Comes last because it reaches the strip, the "+n" chip, its menu and the Confirm button,
    // which must all exist by then.
    setFolders({});
}

void ManualFolderPicker::setFolders(const QStringList& folders) {
    // The constructor passes an empty list, equal to the still empty m_folders; m_built lets that
    // first call through so that the label and the strip get their visibility. Later calls with an
    // equal list keep the chips and the menu as they are.
    if (m_built && folders == m_folders) return;
    m_built = true;
    m_folders = folders;
    for (QPushButton* chip : m_chips) {
        // A chip's own click can lead here through onSelect, so the chip must outlive its signal:
        // it is hidden at once and deleted later from the event loop.
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    for (const QString& name : folders) {
        auto* chip = new QPushButton(shownAsIs(name), m_strip);
        chip->setObjectName(QStringLiteral("folderChip"));
        chip->setFlat(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::NoFocus);  // in the queue the space key previews the selection
        QFont font = chip->font();
        font.setPixelSize(10);
        chip->setFont(font);
        // Captures the raw name, since the chip's text has its ampersands doubled.
        connect(chip, &QPushButton::clicked, this, [this, name] { select(name); });
        m_chipRow->insertWidget(m_chipRow->count() - 2, chip);  // before the "+n" chip and the stretch
        m_chips.append(chip);
    }
    m_noFolders->setVisible(folders.isEmpty());
    m_strip->setVisible(!folders.isEmpty());
    fitChips();
}

// Leaves m_selection alone: without a setSelection() in answer, no chip changes its highlight.
void ManualFolderPicker::select(const QString& folder) {
    if (m_actions.onSelect) m_actions.onSelect(folder);
}

bool ManualFolderPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_strip && event->type() == QEvent::Resize) fitChips();
    return QFrame::eventFilter(watched, event);
}

// Takes chips from the left as long as the row still has room for the "+n" chip that the remaining
// ones would need. With 200 px, spacing 6, four chips of 60 and a "+n" of 30, two chips need 126 +
// 36 = 162 and fit, three need 192 + 36 = 228 and do not, so the strip shows two and "+2". With
// three chips in all, the third needs no "+n" and fits at 192. If not even the first fits, all go
// into the menu.
void ManualFolderPicker::fitChips() {
    const int available = m_strip->width();
    const int spacing = m_chipRow->spacing();
    // Measures by really setting the text, so each call changes what the chip says.
    const auto moreWidth = [&](qsizetype hidden) {
        m_more->setText(QStringLiteral("+") + Localization::shared().number(hidden));
        m_more->ensurePolished();
        return m_more->sizeHint().width();
    };
    qsizetype shown = 0;
    int used = 0;
    for (QPushButton* chip : std::as_const(m_chips)) {
        chip->ensurePolished();
        const int width = used + (shown ? spacing : 0) + chip->sizeHint().width();
        const qsizetype after = m_chips.size() - shown - 1;
        if (width + (after > 0 ? spacing + moreWidth(after) : 0) > available) break;
        used = width;
        ++shown;
    }
    for (qsizetype i = 0; i < m_chips.size(); ++i) m_chips[i]->setVisible(i < shown);
    const QStringList hidden = m_folders.mid(shown);
    // The loop left the text of its last trial on the chip; this puts the final count there.
    if (!hidden.isEmpty()) moreWidth(hidden.size());
    m_more->setVisible(!hidden.isEmpty());
    m_moreMenu->clear();
    for (const QString& name : hidden) {
        QAction* action = m_moreMenu->addAction(shownAsIs(name));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, name] { select(name); });
    }
    // The menu's actions are new and unticked, and other chips may be hidden now, so the highlight
    // is worked out again.
    updateChips();
}

void ManualFolderPicker::setForFolder(bool folder) {
    m_title->setText(uiText(folder ? QStringLiteral("classification.manual_needed.folder")
                                   : QStringLiteral("classification.manual_needed")));
}

void ManualFolderPicker::setSelection(const std::optional<QString>& folder) {
    m_selection = folder;
    updateChips();
}

void ManualFolderPicker::updateChips() {
    const QString selectedStyle = QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                                 "border-radius: 4px; padding: 4px 8px; }")
                                      .arg(palette::accent().name());
    const QString plainStyle = QStringLiteral("QPushButton { background: rgba(128,128,128,38); border: none; "
                                              "border-radius: 4px; padding: 4px 8px; }");
    const auto chosen = [&](const QString& name) { return m_selection && *m_selection == name; };
    // Indexing both lists with i relies on setFolders() filling them in the same order.
    for (qsizetype i = 0; i < m_chips.size(); ++i) m_chips[i]->setStyleSheet(chosen(m_folders[i]) ? selectedStyle : plainStyle);
    // A chosen folder behind the "+n" chip shows there, and is ticked in its menu.
    bool hiddenChosen = false;
    for (QAction* action : m_moreMenu->actions()) {
        action->setChecked(chosen(action->text()));
        hiddenChosen |= action->isChecked();
    }
    m_more->setStyleSheet(hiddenChosen ? selectedStyle : plainStyle);
    // Any selection enables Confirm, even a folder that is not in the current list.
    m_confirm->setEnabled(m_selection.has_value());
}

}  // namespace kestrune
