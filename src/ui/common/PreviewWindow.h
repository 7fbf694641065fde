#pragma once

#include "ui/common/PreviewPanel.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace kestrune {

// The preview panel of the desktop: a tool window titled with the file's name, showing a large
// thumbnail of an image or video, else the file's icon card (icon, name, size, Open). It shows
// without taking the focus, so the view that toggled it keeps its keys; once clicked into, Space
// and Escape close it. Its close box only hides it.
class PreviewWindow : public QWidget, public PreviewPanel {
    Q_OBJECT
public:
    using ThumbnailFunction = std::function<std::optional<QImage>(const QString& path, QSize pixels)>;
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr QSize kThumbnailPixels{1200, 900};
    static constexpr int kActivationGraceMs = 250;

    // The program's one window, with the real thumbnailer; made on first use.
    static PreviewWindow& shared();
    // `thumbnailer` runs on a worker thread; empty: the real one.
    explicit PreviewWindow(ThumbnailFunction thumbnailer = {}, QWidget* parent = nullptr);

    bool isVisible() const override { return QWidget::isVisible(); }
    void showAndRaise() override;
    void hide() override { QWidget::hide(); }
    void reloadData() override;
    void setDataSource(PreviewDataSource* source) override { m_dataSource = source; }

    // What is on screen: the file, and its thumbnail once one arrived.
    const std::optional<QString>& shownPath() const { return m_path; }
    const QImage& shownImage() const { return m_image; }
    bool showsIconCard() const { return m_image.isNull(); }
    QLabel* nameLabel() const { return m_name; }
    QLabel* sizeLabel() const { return m_size; }
    QPushButton* openButton() const { return m_open; }

signals:
    // A worker's answer was taken or dropped.
    void loadFinished(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Loaded {
        std::optional<qint64> size;
        std::optional<QImage> image;
    };
    std::optional<QString> sourcePath() const;
    void load(const QString& path);
    void apply(const QString& path, const Loaded& loaded);

    ThumbnailFunction m_thumbnailer;
    PreviewDataSource* m_dataSource = nullptr;
    QPointer<QWidget> m_focusOwner;
    std::optional<QString> m_path;
    QImage m_image;
    QStackedLayout* m_pages;
    QWidget* m_canvas;
    QLabel* m_icon;
    QLabel* m_name;
    QLabel* m_size;
    QPushButton* m_open;
};

}  // namespace kestrune
