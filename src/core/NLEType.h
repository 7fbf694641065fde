#pragma once

#include <QString>
#include <array>
#include <optional>

namespace kestrune {

enum class NLEType { premiere, resolve };

inline constexpr std::array<NLEType, 2> kAllNLETypes = {NLEType::premiere, NLEType::resolve};

// Resolve keeps its projects in its own database; they are addressed by this prefix plus the name.
inline constexpr char kResolveProjectPrefix[] = "/resolve-project/";
inline constexpr char kResolveProjectRoot[] = "/resolve-project";

// "premiere" / "resolve": the "nleType" of jobs and the entries of the selected editors setting.
QString rawValue(NLEType type);
std::optional<NLEType> nleTypeFromRaw(const QString& raw);

// The editor that owns a project path: a Resolve pseudo path, else ".prproj" / ".drp" (any case).
std::optional<NLEType> nleTypeFromProjectPath(const QString& projectPath);
// The editor whose job table a job for this project belongs in; Premiere when the path tells none.
NLEType jobNLEType(const QString& projectPath);

}  // namespace kestrune
