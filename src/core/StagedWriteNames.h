#pragma once

#include <QByteArray>

// The names the program gives what it writes into a user's folder before it takes its place
// (StagedWriteJournal): only a name of these patterns is ever removed or put back by a sweep.
namespace kestrune::stagedwrite {

inline constexpr char kTemporaryMarker[] = ".kestrune-";
inline constexpr char kCardCopySuffix[] = ".cardkeep-tmp";
inline constexpr char kClaimMarker[] = ".kestrune-claim-";
inline constexpr int kRandomLength = 6;

enum class LeftKind { none, temporary, claim };

inline bool isRandomTail(const QByteArray& name) {
    if (name.size() < kRandomLength) return false;
    for (qsizetype i = name.size() - kRandomLength; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Whether `marker` + the random tail ends a hidden name, with at least one character of the
// target's name before it.
inline bool endsWithMarker(const QByteArray& name, const QByteArray& marker) {
    const qsizetype at = name.size() - kRandomLength - marker.size();
    return name.startsWith('.') && at >= 2 && isRandomTail(name) && name.mid(at, marker.size()) == marker;
}

// What a name of the program's own left in a folder is; a claim's original name, as far as its
// own name holds it, in `original`.
inline LeftKind leftKindOf(const QByteArray& name, QByteArray& original) {
    const QByteArray cardSuffix(kCardCopySuffix);
    if (name.endsWith(cardSuffix) && name.size() > cardSuffix.size()) return LeftKind::temporary;
    if (endsWithMarker(name, kClaimMarker)) {
        original = name.mid(1, name.size() - 1 - kRandomLength - qsizetype(sizeof kClaimMarker - 1));
        return LeftKind::claim;
    }
    if (endsWithMarker(name, kTemporaryMarker)) return LeftKind::temporary;
    return LeftKind::none;
}

}  // namespace kestrune::stagedwrite
