#pragma once

#include "platform/ExternalVolume.h"

#include <QWidget>

class QVBoxLayout;

namespace kestrune {

class AppState;
class VolumeDetector;

// The card tab: one row per mounted external volume (name, size and free space); choosing one
// opens the card-offload window on it. An invitation to connect a card when none is there.
class CardkeepLauncherView : public QWidget {
    Q_OBJECT
public:
    // The offload windows it opens work with `appState` (none: the program's) and the detector.
    CardkeepLauncherView(AppState* appState, VolumeDetector& volumeDetector, QWidget* parent = nullptr);

    void openCardkeepWindow(const ExternalVolume& volume);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* emptyContent();
    QWidget* driveList();
    QWidget* driveRow(const ExternalVolume& volume, QWidget* parent);

    AppState* m_appState;
    VolumeDetector& m_volumeDetector;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
};

}  // namespace kestrune
