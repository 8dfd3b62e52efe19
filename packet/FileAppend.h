// Appends bytes to a file in one write, creating it when missing.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// Writes all of bytes to fd, which was opened with O_APPEND. When the file system refuses part of
// them (full, say), the part written is cut off again, so the file keeps whole records only.
// False when the record could not be written whole.
bool AppendWhole(int fd, std::string_view bytes);

// The same for several records in one buffer, ends holding the offset just past each record in
// increasing order. When only part can be written, the records written whole stay and a partial one
// is cut off again. Returns how many records, from the first, are in the file.
std::size_t AppendRecords(int fd, std::string_view bytes, std::span<const std::size_t> ends);

// Opens path with O_APPEND (created with mode 0600 when missing) and writes bytes with one write(),
// so records of concurrent writers never interleave; a record that does not fit is not left half
// written. The file is opened with OpenTrustedFile; when it is refused, refusal (if given) says why.
// False when nothing or not all could be written.
bool AppendToFile(const std::string& path, std::string_view bytes, std::string* refusal = nullptr);
