// Opens the program's data files only when the user alone can have put them there (owner and mode of the file and its folders).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

// The outcome of OpenTrustedFile. fd is open exactly when the file may be used; missing says the
// file (or a folder above it) does not exist, which keeps each file's meaning for a missing one;
// otherwise refusal says why the file is not used ("it is a symbolic link", ...).
struct TrustedFile {
    int fd = -1;
    bool missing = false;
    std::string refusal;
    struct stat info {};
};

// Why a folder may not hold the program's files: not owned by the user or root, writable by others,
// or writable by a group with anyone else in it (the owner's own group may write). Nothing when it may.
std::optional<std::string> UntrustedFolderReason(const std::string& folder);
// The same for the folders that decide what path names: each folder from the path's own up to the
// working directory (included) for a relative path, the file's own folder for an absolute one.
std::optional<std::string> UntrustedFoldersReason(const std::string& path);
// Why a file open on a descriptor (as fstat gives it) may not be used: not a regular file, not
// owned by the user or root, or writable by others or by a group with anyone else in it.
std::optional<std::string> UntrustedFileReason(const struct stat& info);

// Opens path with flags plus O_NOFOLLOW, O_NONBLOCK, O_CLOEXEC and O_NOCTTY (a FIFO or a symbolic
// link in its place never blocks and is never followed), then checks the open file with fstat and
// the folders above it. The caller closes fd.
TrustedFile OpenTrustedFile(const std::string& path, int flags, mode_t mode = 0600);
