#pragma once

#include <QString>

namespace kestrune::test {

// Prepares the process before any test runs: offscreen Qt, a private 0700 XDG_RUNTIME_DIR and a
// throwaway HOME, so that no test touches the real home even when it forgets TempHome.
void prepareProcessEnvironment();

// The folder where UI tests save screenshots (build/screens).
QString screensFolder();

}  // namespace kestrune::test
