/*
 * Paints one queue row's tile as either a cropped image or a symbol. setInputs stores the row's
 * state and, for a new path, has load ask the thumbnail service; the answer arrives in a callback
 * that fills m_thumbnail and repaints. paintEvent leaves the choice to symbolName(): an empty name
 * means there is an image to draw.
 */
#include "ui/queue/ThumbnailView.h"

#include "core/ThumbnailService.h"
#include "ui/common/Spinner.h"
#include "ui/common/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrune {

namespace {

constexpr int kCornerRadius = 6;
constexpr int kThumbnailSymbolSize = 18;
constexpr int kSpinnerSize = 16;

}  // namespace

// The service is held by reference, so it must outlive the tile.
ThumbnailView::ThumbnailView(ThumbnailService& service, QWidget* parent)
    : QWidget(parent), m_service(service), m_spinner(new Spinner(kSpinnerSize, this)) {
    setObjectName(QStringLiteral("ThumbnailView"));
    setFixedSize(kSide, kSide);
    // (40 - 16) / 2 = 12 pixels from the left and top edges, which centres the spinner.
    m_spinner->move((kSide - kSpinnerSize) / 2, (kSide - kSpinnerSize) / 2);
    m_spinner->hide();
}

QString ThumbnailView::symbolName(AssetType type) {
    switch (type) {
    case AssetType::music: return QStringLiteral("music.note");
    case AssetType::sfx: return QStringLiteral("waveform");
    case AssetType::vo: return QStringLiteral("mic.fill");
    case AssetType::footage: return QStringLiteral("video.fill");
    case AssetType::motionGraphic: return QStringLiteral("film");
    case AssetType::graphic: return QStringLiteral("photo");
    case AssetType::stockFootage: return QStringLiteral("film");
    case AssetType::unknown: return QStringLiteral("doc");
    }
    return QStringLiteral("doc");
}

// The folder test comes first, so an image left from an earlier file cannot show on a folder's
// tile. An empty result promises that m_thumbnail is set; paintEvent dereferences it on that
// basis.
QString ThumbnailView::symbolName() const {
    if (m_isFolder) return QStringLiteral("folder.fill");
    if (m_thumbnail) return {};
    return symbolName(m_assetType);
}

bool ThumbnailView::isShowingSpinner() const { return m_isClassifying; }

void ThumbnailView::setInputs(const QString& path, bool isFolder, AssetType assetType, bool isClassifying) {
    // Compared before m_path is overwritten. m_path starts empty, so a first call with an empty
    // path asks for nothing.
    const bool newPath = path != m_path;
    m_path = path;
    m_isFolder = isFolder;
    m_assetType = assetType;
    m_isClassifying = isClassifying;
    m_spinner->setVisible(isClassifying);
    // After the fields are stored, because load reads m_path and m_isFolder.
    if (newPath) load();
    update();
}

void ThumbnailView::load() {
    // The image of the previous path stays until the answer for this one arrives.
    if (m_isFolder) return;
    const QString requested = m_path;
    m_service.thumbnail(requested, kRequestSize, this, [this, requested](const std::optional<QImage>& image) {
        // A late answer for a path the tile no longer shows is dropped.
        if (requested != m_path) return;
        // An empty answer clears the old image, and the tile falls back to the type's symbol.
        m_thumbnail = image;
        update();
    });
}

void ThumbnailView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);

    const QString symbol = symbolName();
    if (symbol.isEmpty()) {
        // Filled to the tile, aspect kept, the overflow cropped.
        const QImage& image = *m_thumbnail;
        // A 1600 x 900 image becomes about 71 x 40; the target then starts at x = (40 - 71) / 2,
        // about -15.5, so both sides are cropped equally.
        const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.setClipPath(shape);
        painter.drawImage(target, image);
        painter.setClipping(false);
    } else {
        painter.fillPath(shape, palette::controlBackground());
        const QPixmap pixmap = Symbols::pixmap(symbol, kThumbnailSymbolSize);
        painter.setOpacity(0.6);
        painter.drawPixmap((width() - kThumbnailSymbolSize) / 2, (height() - kThumbnailSymbolSize) / 2, pixmap);
        // Opacity must be back at 1 before the dimming below, which would otherwise come out
        // weaker over a symbol.
        painter.setOpacity(1);
    }
    // Alpha 102 of 255 is 40% black. The spinner is a child widget, so it is painted after this
    // and stays undimmed.
    if (m_isClassifying) painter.fillPath(shape, QColor(0, 0, 0, 102));
}

}  // namespace kestrune
