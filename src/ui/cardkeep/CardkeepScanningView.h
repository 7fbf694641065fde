#pragma once

#include "cardkeep/CardkeepScanner.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace kestrune {

class ElidedLabel;
class ScanCountBadge;

// The scan of the chosen card: spinner, title, card name, and once the scan reports, the files found
// so far by kind and the folder it is in. Cancel works at any moment.
class CardkeepScanningView : public QWidget {
    Q_OBJECT
public:
    explicit CardkeepScanningView(const QString& volumeName, QWidget* parent = nullptr);

    void setVolumeName(const QString& name);
    void setProgress(const std::optional<ScanProgress>& progress);
    bool showsCounts() const;
    bool showsFolder() const;
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    void onCancel();

private:
    QLabel* m_volumeName;
    QWidget* m_counts;
    QLabel* m_found;
    ScanCountBadge* m_video;
    ScanCountBadge* m_audio;
    ScanCountBadge* m_photo;
    ElidedLabel* m_folder;
    QPushButton* m_cancel;
};

}  // namespace kestrune
