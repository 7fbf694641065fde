#pragma once

namespace kestrune::test {

// Whether this build runs under AddressSanitizer: its shadow memory and quarantine make resident
// memory no measure of the program's own, so memory bounds hold only for builds without it.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif

}  // namespace kestrune::test
