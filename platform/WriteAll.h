// Writes a whole buffer to a descriptor, going on after short writes and interruptions.
#pragma once

#include <cstddef>

// True when all size bytes were written; false at the first error other than EINTR.
bool WriteAll(int fd, const char* data, std::size_t size);
