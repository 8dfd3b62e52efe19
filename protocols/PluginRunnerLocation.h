// Where the plug-in runner is installed: beside the running program.
#pragma once

#include <string>

inline constexpr const char* kPluginRunnerName = "halvern-plugin-runner";

// The runner in folder when it is an executable file there, else empty.
std::string PluginRunnerIn(const std::string& folder);
// The runner beside the running program (the folder of /proc/self/exe), else empty.
std::string PluginRunnerBesideProgram();
