// Whether a log file name can be written: its folder exists, is a folder and may be written to.
#pragma once

#include <string>

// Why the packet log could not be written at path (relative paths from the working directory):
// "the folder F does not exist", "F is not a folder", "P is a folder", "the folder F cannot be
// written to" or "P cannot be written to". Empty when it can be, and for an empty path (no log).
std::string LogFileProblem(const std::string& path);
