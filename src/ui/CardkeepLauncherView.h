#pragma once

#include "platform/ExternalVolume.h"

#include <QWidget>

class QVBoxLayout;

namespace kestrune {

class VolumeDetector;

// The card tab: one row per mounted external volume (name, size and free space); choosing one
// opens the card-offload window on it. An invitation to connect a card when none is there.
class CardkeepLauncherView : public QWidget {
    Q_OBJECT
public:
    explicit CardkeepLauncherView(VolumeDetector& volumeDetector, QWidget* parent = nullptr);

    void openCardkeepWindow(const ExternalVolume& volume);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* emptyContent();
    QWidget* driveList();
    QWidget* driveRow(const ExternalVolume& volume, QWidget* parent);

    VolumeDetector& m_volumeDetector;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};

}  // namespace kestrune
