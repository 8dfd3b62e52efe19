// AppendToFile: open with O_APPEND | O_CREAT, one write per record, retried only for the unwritten rest.
#include "FileAppend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool AppendToFile(const std::string& path, std::string_view bytes)
{
    if (path.empty())
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0)
        ok = false;
    return ok;
}
