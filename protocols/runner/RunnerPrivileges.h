// Gives up root's identity and every capability of the runner process before any plug-in is loaded.
#pragma once

#include <string>

// Under root (any of the real, effective or saved user ids 0) switches to the user "nobody" and
// the group "nogroup" of the password database (65534 where they are missing), without
// supplementary groups. Then empties the bounding, ambient, effective, permitted and inheritable
// capability sets and sets no-new-privileges, so that neither a plug-in nor anything it starts
// holds a right of the program, even when it runs as root. False with why when a step failed.
bool DropRunnerPrivileges(std::string& error);
