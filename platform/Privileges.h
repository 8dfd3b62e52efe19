// Whether this process holds rights beyond an ordinary user's: root, or any capability.
#pragma once

// True when the effective user is root or the process has effective or permitted capabilities
// (from /proc/self/status). Plug-ins loaded into such a process run with those rights.
bool HasElevatedRights();
