/*
 * Shows either an invitation or a scrollable list of drives, depending on whether the volume
 * detector knows of any external volume. The detector is the one source: its change signal leads
 * to rebuild(), which reads the volume list again and makes the whole content anew instead of
 * patching rows. Being shown starts the detector's monitoring. A click on a row passes that row's
 * volume to openCardkeepWindow(), which closes the window already open before it makes the next
 * one.
 */
#include "ui/CardkeepLauncherView.h"

#include "app/VolumeDetector.h"
#include "ui/common/Retire.h"
#include "ui/cardkeep/CardkeepWindowController.h"
#include "ui/cardkeep/VolumeRow.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrune {

namespace {

// Without a valid colour no style sheet is set, so the label keeps the text colour it inherits.
// Mouse events pass through to the widget behind, which lets a click on the text of a drive row
// reach the row's button.
QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, QWidget* parent, const QColor& color = {}) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    // HexArgb keeps the alpha part of the colour; the plain name() would drop it and paint a
    // translucent colour opaque.
    if (color.isValid()) label->setStyleSheet(QString("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QLabel* launcherSymbol(const QString& name, int size, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(Symbols::pixmap(name, size));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("background: transparent;"));
    return label;
}

}  // namespace

// The detector is held by reference and has to outlive the view. The first rebuild() is called
// directly because the signal reports only later changes; without it the tab would stay blank
// until a drive came or went.
CardkeepLauncherView::CardkeepLauncherView(AppState* appState, VolumeDetector& volumeDetector, QWidget* parent)
    : QWidget(parent), m_appState(appState), m_volumeDetector(volumeDetector), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("CardkeepLauncherView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(&m_volumeDetector, &VolumeDetector::externalVolumesChanged, this, &CardkeepLauncherView::rebuild);
    rebuild();
}

void CardkeepLauncherView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_volumeDetector.startMonitoring();
}

// Runs for the constructor too, when m_content is still null. The old content is retired before
// the pointer is overwritten, since no other member refers to it.
void CardkeepLauncherView::rebuild() {
    retire(m_content);
    m_content = m_volumeDetector.externalVolumes().isEmpty() ? emptyContent() : driveList();
    m_layout->addWidget(m_content);
}

QWidget* CardkeepLauncherView::emptyContent() {
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("emptyContent"));
    auto* column = new QVBoxLayout(content);
    column->setSpacing(12);
    column->addStretch();
    column->addWidget(launcherSymbol(QStringLiteral("externaldrive.badge.plus"), 36, content), 0, Qt::AlignCenter);
    column->addWidget(label(uiText("cardkeep.launcher.title"), 14, QFont::DemiBold, content), 0, Qt::AlignCenter);
    QColor secondary = palette::secondaryText();
    auto* subtitle = label(uiText("cardkeep.launcher.subtitle"), 11, QFont::Normal, content, secondary);
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setContentsMargins(32, 0, 32, 0);
    column->addWidget(subtitle);
    column->addStretch();
    return content;
}

QWidget* CardkeepLauncherView::driveList() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("driveList"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget follow the width of the scroll area, so the rows span it.
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* column = new QVBoxLayout(inner);
    // Each row sits 8 below the one before it and 12 in from the sides; the list ends 8 above the bottom.
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);
    for (const ExternalVolume& volume : m_volumeDetector.externalVolumes()) column->addWidget(driveRow(volume, inner));
    // Takes up the spare height, so a few rows stay together at the top instead of spreading out.
    column->addStretch();
    scroll->setWidget(inner);
    return scroll;
}

QWidget* CardkeepLauncherView::driveRow(const ExternalVolume& volume, QWidget* parent) {
    auto* row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("driveRow"));
    row->setProperty("volumeName", volume.name);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QString("QPushButton#driveRow { background: %1; border: none; border-radius: 8px; }")
                           .arg(palette::controlBackground().name()));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(12);
    auto* icon = launcherSymbol(QStringLiteral("externaldrive.fill"), 20, row);
    icon->setFixedWidth(32);
    icon->setAlignment(Qt::AlignCenter);
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(volume.name, 13, QFont::Medium, row));
    auto* sizes = label(VolumeRow::sizesLine(volume), 11, QFont::Normal, row, palette::secondaryText());
    sizes->setObjectName(QStringLiteral("sizesLine"));
    texts->addWidget(sizes);
    line->addLayout(texts);
    line->addStretch();
    line->addWidget(launcherSymbol(QStringLiteral("chevron.right"), 11, row));
    // A push button works out its size hint from its own text and icon, not from a layout placed
    // on it, so the row would come out too low for its two lines. With labels 16 and 14 high, the
    // hint is 12 + 16 + 2 + 14 + 12 = 56. It is read after the children are added, as it depends
    // on them.
    row->setMinimumHeight(line->sizeHint().height());
    // The volume is captured by value: the click comes long after the loop's reference has ended.
    connect(row, &QPushButton::clicked, this, [this, volume] { openCardkeepWindow(volume); });
    return row;
}

void CardkeepLauncherView::openCardkeepWindow(const ExternalVolume& volume) {
    // shared() gives null when no window is open; otherwise that window is closed first, before
    // the new controller is made.
    if (CardkeepWindowController* open = CardkeepWindowController::shared()) open->close();
    CardkeepView::Options options;
    options.services.appState = m_appState;
    options.services.volumeDetector = &m_volumeDetector;
    auto* controller = new CardkeepWindowController(volume, std::move(options));
    controller->show();
}

}  // namespace kestrune
