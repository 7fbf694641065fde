#pragma once

#include "projects/NLECheckerProtocol.h"

namespace kestrune {

// Premiere Pro has no Linux version: it is never running and there is nothing to bring forward.
class PremiereNLEChecker : public NLECheckerProtocol {
public:
    NLEType nleType() const override { return NLEType::premiere; }
    bool isRunning() const override { return false; }
    void bringToFront() const override {}
};

}  // namespace kestrune
