#pragma once

#include <cstddef>

namespace kestrune {

// Whether bytes are exactly one JSON text: optional white space, one value, optional white space,
// and nothing else (no byte-order mark, no NUL or other trailing bytes). Strings must be valid
// UTF-8 without raw control characters; an escape "\uXXXX" may name any code unit, so a lone
// surrogate escape, which browsers write for half a surrogate pair, is accepted. Nesting depth is
// bounded only by the input's size, without recursion.
class JsonText {
public:
    static bool accepts(const char* data, std::size_t size);
};

}  // namespace kestrune
