/*
 * Shows one file at a time in a floating tool window. present() loads the file through reload()
 * and then brings the window to the front, while reload() alone swaps the content and leaves the
 * window's visibility as it is. Files that yield no image fall back to their icon.
 */
#include "ui/cardkeep/CardkeepPreviewWindow.h"

#include "core/Localization.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

CardkeepPreviewWindow::CardkeepPreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_image(new QLabel(this)), m_caption(new QLabel(this)) {
    setObjectName(QStringLiteral("CardkeepPreviewWindow"));
    resize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    m_image->setAlignment(Qt::AlignCenter);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setWordWrap(true);
    layout->addWidget(m_image, 1);
    layout->addWidget(m_caption);
}

void CardkeepPreviewWindow::present(const QString& path) {
    reload(path);
    show();
    raise();
    activateWindow();
}

void CardkeepPreviewWindow::reload(const QString& path) {
    m_path = path;
    const QFileInfo info(path);
    setWindowTitle(info.fileName());
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize room(kWidth - 32, kHeight - 80);
    QImage image;
    // Only regular files are read: a pipe or device would block the main thread.
    if (info.isFile() && reader.canRead()) {
        const QSize size = reader.size();
        // Set before read() so the image is decoded at the size needed. An unrotated 4000x3000
        // picture becomes 453x340 in the 528x340 room, while boundedTo() keeps a 200x100 one from
        // being enlarged.
        if (size.isValid()) reader.setScaledSize(size.scaled(room, Qt::KeepAspectRatio).boundedTo(size));
        image = reader.read();
    }
    if (!image.isNull()) m_image->setPixmap(QPixmap::fromImage(image));
    else m_image->setPixmap(QFileIconProvider().icon(info).pixmap(96, 96));
    QString caption = info.fileName();
    if (info.isFile()) caption += QStringLiteral("\n") + Localization::shared().byteCount(info.size());
    m_caption->setText(caption);
}

void CardkeepPreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space) {
        // Only hidden, so the same window can be presented again.
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kestrune
