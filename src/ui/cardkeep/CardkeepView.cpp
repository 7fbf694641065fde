#include "ui/cardkeep/CardkeepView.h"

#include "app/VolumeDetector.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestrune {

CardkeepView::CardkeepView(std::optional<ExternalVolume> initialVolume, QWidget* parent)
    : PlaceholderView(QStringLiteral("CardkeepView"), parent), m_initialVolume(std::move(initialVolume)) {
    if (m_initialVolume) contentLayout()->insertWidget(1, new QLabel(m_initialVolume->name, this), 0, Qt::AlignCenter);
    VolumeDetector::shared().startMonitoring();
}

}  // namespace kestrune
