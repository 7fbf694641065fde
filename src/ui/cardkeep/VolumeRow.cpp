/*
 * Draws a volume as a clickable row and works out its usage figures. The row keeps its own copy of
 * the volume, and the hint, the bar and the texts are computed from that copy when asked for.
 * sizeHint() and paintEvent() lay out the same pieces from the same constants and fonts, so they
 * have to change together.
 */
#include "ui/cardkeep/VolumeRow.h"

#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestrune {

namespace {
constexpr int kVolumeRowInset = 10;
constexpr int kVolumeRowSpacing = 12;
constexpr int kDriveIcon = 20;
constexpr int kVolumeChevron = 11;

QFont volumeRowFont(QFont font, int pixels, QFont::Weight weight) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}
}  // namespace

VolumeRow::VolumeRow(const ExternalVolume& volume, QWidget* parent) : QAbstractButton(parent), m_volume(volume) {
    setObjectName(QStringLiteral("VolumeRow"));
    // The painting takes the name from m_volume, not from this text, which gives the button its
    // name for accessibility tools.
    setText(volume.name);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &VolumeRow::onTap);
}

QString VolumeRow::sizesLine(const ExternalVolume& volume) {
    const Localization& strings = Localization::shared();
    return strings.format(QStringLiteral("%@ • %@ free"),
                          {strings.byteCount(volume.totalSize), strings.byteCount(volume.freeSpace)});
}

double VolumeRow::used(const ExternalVolume& volume) {
    // Guards the division below: an empty total counts as unused and so gives an empty bar.
    // Otherwise a total of 100 with 25 free gives 0.75.
    if (volume.totalSize < 1) return 0;
    return double(volume.totalSize - volume.freeSpace) / double(volume.totalSize);
}

// The clamp keeps the fill between 0 and kBarWidth even when the reported sizes disagree. A share
// of 0.5 gives 20; a share of 0.01 gives 0.4, which rounds to 0, and no fill is drawn.
int VolumeRow::fillWidth() const { return int(std::lround(std::clamp(used(m_volume), 0.0, 1.0) * kBarWidth)); }

QSize VolumeRow::sizeHint() const {
    const QFontMetrics name(volumeRowFont(font(), 13, QFont::Medium));
    const QFontMetrics sizes(volumeRowFont(font(), 11, QFont::Normal));
    const int textHeight = name.height() + 2 + sizes.height();
    // The name counts for at least 120, so the smallest hint is 20 + 20 + 12 + 120 + 12 + 40 + 12
    // + 11 = 247 wide. A longer name widens the hint, but the sizes line does not. The vertical
    // policy is Fixed, so layouts take the height as it is.
    return {kVolumeRowInset * 2 + kDriveIcon + kVolumeRowSpacing + std::max(name.horizontalAdvance(m_volume.name), 120) + kVolumeRowSpacing + kBarWidth +
                kVolumeRowSpacing + kVolumeChevron,
            kVolumeRowInset * 2 + std::max(kDriveIcon, textHeight)};
}

void VolumeRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(background, isDown() ? palette::controlBackground().darker(108) : palette::controlBackground());

    const QColor accent = palette::accent();
    const QColor secondary = palette::secondaryText();
    const int middle = height() / 2;
    int x = kVolumeRowInset;
    painter.drawPixmap(x, middle - kDriveIcon / 2, tintedSymbol(QStringLiteral("externaldrive.fill"), kDriveIcon, accent));
    x += kDriveIcon + kVolumeRowSpacing;

    // The chevron and the bar are placed inwards from the right edge, and the text gets what
    // remains. At a width of 247 the chevron starts at 226, the bar at 174 and the text at 42,
    // which leaves 174 - 12 - 42 = 120 for the text.
    const int right = width() - kVolumeRowInset;
    const int chevronX = right - kVolumeChevron;
    const int barX = chevronX - kVolumeRowSpacing - kBarWidth;
    painter.drawPixmap(chevronX, middle - kVolumeChevron / 2, tintedSymbol(QStringLiteral("chevron.right"), kVolumeChevron, secondary));

    // The usage bar: the track, and above it the used share, red when nearly full.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(secondary, 0.2));
    painter.drawRoundedRect(QRectF(barX, middle - 2, kBarWidth, 4), 2, 2);
    if (fillWidth() > 0) {
        painter.setBrush(isAlmostFull() ? QColor(Qt::red) : accent);
        painter.drawRoundedRect(QRectF(barX, middle - 2, fillWidth(), 4), 2, 2);
    }

    const QFont nameFont = volumeRowFont(font(), 13, QFont::Medium);
    const QFont sizesFont = volumeRowFont(font(), 11, QFont::Normal);
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics sizesMetrics(sizesFont);
    // A row squeezed below its hint would give a negative width here, so it stops at 0.
    const int textWidth = std::max(0, barX - kVolumeRowSpacing - x);
    // Centres both lines as one block; the gap of 2 is the one that sizeHint() counts.
    const int textTop = middle - (nameMetrics.height() + 2 + sizesMetrics.height()) / 2;
    painter.setFont(nameFont);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(x, textTop, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_volume.name, Qt::ElideRight, textWidth));
    painter.setFont(sizesFont);
    painter.setPen(secondary);
    painter.drawText(QRect(x, textTop + nameMetrics.height() + 2, textWidth, sizesMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, sizesMetrics.elidedText(sizesLine(m_volume), Qt::ElideRight, textWidth));
}

}  // namespace kestrune
