#pragma once

namespace kestrune {

// Where DaVinci Resolve for Linux keeps its scripting interface, and the environment a Python
// program needs to reach it.
namespace ResolveScripting {

inline constexpr char kApiFolder[] = "/opt/resolve/Developer/Scripting";
inline constexpr char kModulesFolder[] = "/opt/resolve/Developer/Scripting/Modules";
inline constexpr char kLibrary[] = "/opt/resolve/libs/Fusion/fusionscript.so";

inline constexpr char kApiVariable[] = "RESOLVE_SCRIPT_API";
inline constexpr char kLibraryVariable[] = "RESOLVE_SCRIPT_LIB";
inline constexpr char kPythonPathVariable[] = "PYTHONPATH";

}  // namespace ResolveScripting

}  // namespace kestrune
