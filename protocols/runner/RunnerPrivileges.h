// Gives up every capability of the runner process before any plug-in is loaded.
#pragma once

// Empties the bounding, ambient, effective, permitted and inheritable capability sets and sets
// no-new-privileges, so that neither a plug-in nor anything it starts holds a capability, even
// when the program runs as root. False when a step failed.
bool DropRunnerPrivileges();
