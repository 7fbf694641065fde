#pragma once

#include "platform/ExternalVolume.h"

#include <QAbstractButton>

namespace kestrune {

// One mounted card as a button: drive symbol, name, sizes line, usage bar and chevron. A click
// anywhere on it is the tap.
class VolumeRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kBarWidth = 40;
    static constexpr double kFullThreshold = 0.9;

    explicit VolumeRow(const ExternalVolume& volume, QWidget* parent = nullptr);

    const ExternalVolume& volume() const { return m_volume; }
    // "<total> • <free> free": the second line here and in the card tab.
    static QString sizesLine(const ExternalVolume& volume);
    // The used share, 0 when the total is under one byte.
    static double used(const ExternalVolume& volume);
    // The usage bar's fill in points, and whether it is drawn red.
    int fillWidth() const;
    bool isAlmostFull() const { return used(m_volume) > kFullThreshold; }

    QSize sizeHint() const override;

signals:
    void onTap();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ExternalVolume m_volume;
};

}  // namespace kestrune
