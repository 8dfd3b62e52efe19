// ReadRegularFile: fstat first, then reads of at most 64 KiB until the end or the limit.
#include "platform/ReadRegularFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

std::optional<std::string> ReadRegularFile(int fd, std::size_t limit)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    std::string data;
    char chunk[65536];
    while (data.size() < limit) {
        const ssize_t got = ::read(fd, chunk, std::min(sizeof chunk, limit - data.size()));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        data.append(chunk, static_cast<std::size_t>(got));
    }
    return data;
}
