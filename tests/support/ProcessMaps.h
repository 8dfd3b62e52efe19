// What a running process has mapped, read from /proc, for tests of the plug-in runner.
#pragma once

#include <sys/types.h>

#include <string>

// Whether process pid exists and has a file whose name contains name mapped.
bool HasMapped(pid_t pid, const std::string& name);
