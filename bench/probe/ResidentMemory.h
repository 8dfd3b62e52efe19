// The process's resident memory, read from /proc/self/status.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// VmRSS in bytes from the text of a status file; nothing when the line is missing or malformed.
std::optional<std::uint64_t> ResidentBytesFromStatus(std::string_view status);
// VmRSS of this process in bytes; nothing when /proc cannot be read.
std::optional<std::uint64_t> ResidentBytes();
