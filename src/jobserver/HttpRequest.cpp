/*
 * Compares header names and similar tokens without regard to ASCII case, and finds a request's
 * field by walking its headers in order.
 */
#include "jobserver/HttpRequest.h"

namespace kestrune {

namespace {
// Folds A to Z whatever the locale; other bytes must match exactly.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// The pointer leads into headers and goes stale when that vector changes; null means no such
// field.
const std::string* HttpRequest::header(std::string_view name) const {
    for (const auto& [field, value] : headers) {
        if (equalsIgnoringCase(field, name)) return &value;
    }
    return nullptr;
}

}  // namespace kestrune
