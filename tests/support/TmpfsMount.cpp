// TmpfsMount: mount(2) of a size-limited tmpfs, lazily unmounted when the test ends.
#include "tests/support/TmpfsMount.h"

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Mounts a small file system of its own over a scratch folder, so a test can fill a disk without
// touching the real one. The constructor throws when the mount is refused, so SkipReason should be
// asked first.
TmpfsMount::TmpfsMount(std::size_t sizeBytes)
{
    const std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0755";
    if (::mount("tmpfs", m_dir.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        throw std::runtime_error(std::string("cannot mount a tmpfs: ") + std::strerror(errno));
}

TmpfsMount::~TmpfsMount()
{
    ::umount2(m_dir.Path().c_str(), MNT_DETACH);
}

std::optional<std::string> TmpfsMount::SkipReason()
{
    // An empty CI counts as unset here.
    const char* ci = std::getenv("CI");
    if (::geteuid() != 0 && (ci == nullptr || *ci == '\0'))
        return std::string("mounting a tmpfs needs root (tests run as root in CI)");
    return std::nullopt;
}

std::size_t TmpfsMount::FreeBytes() const
{
    struct statvfs info {};
    if (::statvfs(m_dir.Path().c_str(), &info) != 0)
        return 0;
    // f_bavail counts blocks of f_frsize bytes: 256 blocks of 4096 give 1048576.
    return static_cast<std::size_t>(info.f_bavail) * info.f_frsize;
}
