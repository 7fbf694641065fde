#include "ui/common/PreviewWindow.h"

#include "core/Localization.h"
#include "platform/Thumbnailer.h"
#include "platform/Workspace.h"
#include "ui/common/Labels.h"
#include "ui/common/Symbols.h"
#include "ui/common/Text.h"

#include <QApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace kestrune {

namespace {

// Draws the thumbnail scaled to fit, centred.
class PreviewImageCanvas : public QWidget {
public:
    explicit PreviewImageCanvas(const QImage& image, QWidget* parent) : QWidget(parent), m_image(image) {}

protected:
    void paintEvent(QPaintEvent*) override {
        if (m_image.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QRect target(QPoint(), m_image.size().scaled(size(), Qt::KeepAspectRatio));
        target.moveCenter(rect().center());
        painter.drawImage(target, m_image);
    }

private:
    const QImage& m_image;
};

}  // namespace

PreviewWindow& PreviewWindow::shared() {
    static PreviewWindow* window = new PreviewWindow;
    return *window;
}

PreviewWindow::PreviewWindow(ThumbnailFunction thumbnailer, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      m_thumbnailer(thumbnailer ? std::move(thumbnailer) : ThumbnailFunction(&Thumbnailer::thumbnail)),
      m_pages(new QStackedLayout),
      m_canvas(new PreviewImageCanvas(m_image, this)),
      m_icon(new QLabel(this)),
      m_name(textLabel(QString(), 14, QFont::DemiBold, this)),
      m_size(textLabel(QString(), 12, QFont::Normal, this, palette::secondaryText())),
      m_open(smallButton(uiText(QStringLiteral("common.open")), this)) {
    setObjectName(QStringLiteral("PreviewWindow"));
    // The popover closes when another window becomes active; this one never takes the focus by itself.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(kWidth, kHeight);

    auto* card = new QWidget(this);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setSpacing(8);
    cardColumn->addStretch(1);
    m_icon->setAlignment(Qt::AlignCenter);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    m_size->setAlignment(Qt::AlignCenter);
    cardColumn->addWidget(m_icon);
    cardColumn->addWidget(m_name);
    cardColumn->addWidget(m_size);
    cardColumn->addWidget(m_open, 0, Qt::AlignHCenter);
    cardColumn->addStretch(1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->addLayout(m_pages);
    m_pages->addWidget(card);
    m_pages->addWidget(m_canvas);
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (m_path) Workspace::open(*m_path);
    });
}

std::optional<QString> PreviewWindow::sourcePath() const {
    if (!m_dataSource || m_dataSource->numberOfPreviewItems() < 1) return std::nullopt;
    return m_dataSource->previewItem(0);
}

void PreviewWindow::showAndRaise() {
    reloadData();
    // Where the platform activates the window all the same, the focus goes back to the caller's
    // window; only what arrives with the show itself, not a later click into the window.
    QWidget* caller = QApplication::activeWindow();
    m_focusOwner = caller != this ? caller : nullptr;
    show();
    raise();
    QTimer::singleShot(kActivationGraceMs, this, [this] { m_focusOwner.clear(); });
}

void PreviewWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_focusOwner) {
        m_focusOwner->activateWindow();
        m_focusOwner.clear();
    }
}

void PreviewWindow::reloadData() {
    m_path = sourcePath();
    m_image = QImage();
    m_pages->setCurrentIndex(0);
    const QString name = m_path ? QFileInfo(*m_path).fileName() : QString();
    setWindowTitle(name);
    m_name->setText(name);
    m_size->clear();
    // The icon follows the name alone: reading the file to sniff its type would block.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    const QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), Symbols::icon("doc")));
    m_icon->setPixmap(m_path ? icon.pixmap(96, 96) : QPixmap());
    if (m_path) load(*m_path);
}

void PreviewWindow::load(const QString& path) {
    // Card photos are mostly RAW or HEIC and card clips are large: decoding and even the size look-up
    // leave the main thread.
    auto* watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcher<Loaded>::finished, this, [this, watcher, path] {
        watcher->deleteLater();
        apply(path, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([thumbnailer = m_thumbnailer, path] {
        Loaded loaded;
        const QFileInfo info(path);
        if (info.isFile()) loaded.size = info.size();
        loaded.image = thumbnailer(path, kThumbnailPixels);
        return loaded;
    }));
}

void PreviewWindow::apply(const QString& path, const Loaded& loaded) {
    // An answer for a file the window has moved away from is dropped.
    if (sourcePath() != path || m_path != path) {
        emit loadFinished(path);
        return;
    }
    if (loaded.size) m_size->setText(Localization::shared().byteCount(*loaded.size));
    if (loaded.image && !loaded.image->isNull()) {
        m_image = *loaded.image;
        m_pages->setCurrentIndex(1);
        m_canvas->update();
    }
    emit loadFinished(path);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Space) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kestrune
