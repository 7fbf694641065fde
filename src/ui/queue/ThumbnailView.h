#pragma once

#include "core/AssetType.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

namespace kestrune {

class Spinner;
class ThumbnailService;

// The 40 x 40 tile of a queue row: a folder symbol for a folder, else the file's thumbnail once the
// service made one, else the symbol of the item's type; dimmed with a spinner while classifying.
class ThumbnailView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 40;
    static constexpr QSizeF kRequestSize{80, 80};

    explicit ThumbnailView(ThumbnailService& service, QWidget* parent = nullptr);

    // A new path asks the service again (never for a folder); the other inputs only redraw.
    void setInputs(const QString& path, bool isFolder, AssetType assetType, bool isClassifying);

    const std::optional<QImage>& thumbnail() const { return m_thumbnail; }
    // The symbol the tile shows, empty while it shows the thumbnail.
    QString symbolName() const;
    static QString symbolName(AssetType type);
    bool isShowingSpinner() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();

    ThumbnailService& m_service;
    QString m_path;
    bool m_isFolder = false;
    AssetType m_assetType = AssetType::unknown;
    bool m_isClassifying = false;
    std::optional<QImage> m_thumbnail;
    Spinner* m_spinner;
};

}  // namespace kestrune
