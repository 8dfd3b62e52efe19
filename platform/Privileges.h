// Whether this process holds rights beyond an ordinary user's: root, or any capability.
#pragma once

// True when any of the real, effective or saved users is root or the process has effective,
// permitted or ambient capabilities (from /proc/self/status). Plug-ins loaded into such a process
// would run with those rights.
bool HasElevatedRights();

// What the program says at start when HasElevatedRights().
inline constexpr const char* kElevatedRightsWarning =
    "running with root rights or capabilities: plug-ins run only in the plug-in runner, without them";
