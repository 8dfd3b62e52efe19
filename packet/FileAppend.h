// Appends bytes to a file in one write, creating it when missing.
#pragma once

#include <string>
#include <string_view>

// Opens path with O_APPEND (created with mode 0600 when missing) and writes bytes with one write(),
// so records of concurrent writers never interleave. False when nothing or not all could be written.
bool AppendToFile(const std::string& path, std::string_view bytes);
