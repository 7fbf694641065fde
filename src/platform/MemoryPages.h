#pragma once

#include <cstddef>

namespace kestrune {

// Maps the pages of a large buffer that is about to be filled, on 2 MiB pages where the system
// allows and otherwise in one call, instead of taking a fault for each 4 KiB page on first write.
// Those faults were most of the settings load at start (a 6.7 MB file and 100,000 keys). Only a
// hint: the buffer works the same when the system refuses.
void prepareToFill(void* data, std::size_t size);

}  // namespace kestrune
