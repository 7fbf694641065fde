#pragma once

#include "platform/ExternalVolume.h"
#include "ui/common/PlaceholderView.h"

#include <optional>

namespace kestrune {

// The root view of the card-offload window, opened on the volume chosen in the launcher.
class CardkeepView : public PlaceholderView {
    Q_OBJECT
public:
    explicit CardkeepView(std::optional<ExternalVolume> initialVolume, QWidget* parent = nullptr);
    const std::optional<ExternalVolume>& initialVolume() const { return m_initialVolume; }

private:
    std::optional<ExternalVolume> m_initialVolume;
};

}  // namespace kestrune
