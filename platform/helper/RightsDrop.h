// Gives up every right of the capture helper once its socket is open.
#pragma once

#include <optional>
#include <string>

// Clears the bounding set (where CAP_SETPCAP allows it), the ambient set, sets no_new_privs,
// leaves root for nobody/nogroup when run as root, and empties the effective, permitted and
// inheritable sets; then checks they are empty. Returns why not, or nothing when all went.
std::optional<std::string> DropAllRights();
