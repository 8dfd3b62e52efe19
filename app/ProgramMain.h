// The program's whole run from its arguments: the entry point of halvern and of its benchmark build.
#pragma once

#include "app/WindowWatch.h"

// Parses argv, answers --help and --version, and otherwise runs the application object. watch, when
// set, is attached to the window run. Returns the exit status.
int ProgramMain(int argc, char** argv, const WindowWatchFactory& watch = {});
