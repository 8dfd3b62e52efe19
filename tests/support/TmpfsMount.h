// A small tmpfs mounted on a scratch folder for one test, to run the program on a file system that fills up.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/TempDir.h"

class TmpfsMount {
public:
    // Mounts a tmpfs of sizeBytes; throws std::runtime_error with the reason when it cannot.
    explicit TmpfsMount(std::size_t sizeBytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    // Why a test must be skipped: not root while CI is unset. Nothing when it must run.
    static std::optional<std::string> SkipReason();

    const std::filesystem::path& Path() const { return m_dir.Path(); }
    std::filesystem::path operator/(const std::string& name) const { return m_dir / name; }
    // Bytes still free on the mounted file system.
    std::size_t FreeBytes() const;

private:
    TempDir m_dir;
};
