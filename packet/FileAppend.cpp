// AppendToFile and AppendWhole: one write per record, retried only for the unwritten rest, a refused rest cut off.
#include "FileAppend.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>

bool AppendWhole(int fd, std::string_view bytes)
{
    const off_t start = ::lseek(fd, 0, SEEK_END);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // Only when nobody else appended meanwhile is the tail ours to cut off.
            struct stat info {};
            if (done > 0 && start >= 0 && ::fstat(fd, &info) == 0 &&
                info.st_size == start + static_cast<off_t>(done))
                (void)::ftruncate(fd, start);
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool AppendToFile(const std::string& path, std::string_view bytes)
{
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    bool ok = AppendWhole(fd, bytes);
    if (::close(fd) != 0)
        ok = false;
    return ok;
}
