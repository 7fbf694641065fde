#pragma once

#include "platform/ExternalVolume.h"

#include <QList>
#include <QWidget>

class QStackedLayout;
class QVBoxLayout;

namespace kestrune {

class VolumeDetector;
class VolumeRow;

// The mounted cards, one row each in the detector's order, following its changes; a waiting block
// while there is none. A tapped row is reported with its volume.
class CardkeepVolumeSelectView : public QWidget {
    Q_OBJECT
public:
    explicit CardkeepVolumeSelectView(VolumeDetector& volumeDetector, QWidget* parent = nullptr);

    // Shows these volumes (the detector's list at each change).
    void showVolumes(const QList<ExternalVolume>& volumes);
    QList<VolumeRow*> rows() const { return m_rows; }
    bool isWaiting() const;

signals:
    void onSelect(const kestrune::ExternalVolume& volume);

private:
    VolumeDetector& m_volumeDetector;
    QStackedLayout* m_stack;
    QWidget* m_waiting;
    QWidget* m_list;
    QVBoxLayout* m_rowsLayout;
    QList<VolumeRow*> m_rows;
};

}  // namespace kestrune
