#pragma once

#include "ui/cardkeep/PreviewPanel.h"

#include <QWidget>

class QLabel;

namespace kestrune {

// A floating preview of one file: an image scaled to fit, else the file's icon, name and size.
// Escape or the space key close it.
class CardkeepPreviewWindow : public QWidget, public PreviewPanel {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 420;

    explicit CardkeepPreviewWindow(QWidget* parent = nullptr);

    bool isVisible() const override { return QWidget::isVisible(); }
    void present(const QString& path) override;
    void reload(const QString& path) override;
    void dismiss() override { hide(); }
    QString shownPath() const { return m_path; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_path;
    QLabel* m_image;
    QLabel* m_caption;
};

}  // namespace kestrune
