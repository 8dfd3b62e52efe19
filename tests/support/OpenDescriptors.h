// Counts this process's open file descriptors, to show that a failed open leaves none behind.
#pragma once

#include <cstddef>

std::size_t OpenDescriptorCount();
