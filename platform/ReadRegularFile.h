// Reads a regular file from an open descriptor, going on after short reads and interruptions.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

// The first limit bytes (all of them by default) of the file open on fd, read from where fd stands.
// Nothing when fd is not a regular file (a FIFO or a device would block or never end) or a read
// fails. fd stays open.
std::optional<std::string> ReadRegularFile(int fd, std::size_t limit = std::numeric_limits<std::size_t>::max());
