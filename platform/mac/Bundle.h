#pragma once

// Where the program finds the files it ships with.

#include <optional>
#include <string>

namespace mac {

// Folder of the running executable (empty when it cannot be told).
std::string executableFolder();

// The resource file of that name: looked for in the folder named by the environment variable
// TARNOLUX_RESOURCES when it is set, else in "Resources" beside the executable, else in
// "../share/tarnolux" from there. Nothing when no such file exists.
std::optional<std::string> pathForResource(const std::string& name);
// The same search without the environment variable, for a program in programFolder: the build
// tree keeps the resources in "Resources" beside the program, an installed program in
// "<prefix>/share/tarnolux" beside "<prefix>/bin".
std::optional<std::string> pathForResource(const std::string& name, const std::string& programFolder);

} // namespace mac
