// Test plug-in that reports who it runs as and tries to write the file named by the datagram's payload (from byte 20, up to a zero).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "parser_api/ParserApi.h"

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* datagram)
{
    std::string path;
    for (std::uint32_t i = 20; i < datagram->len && datagram->buf[i] != 0; ++i)
        path += datagram->buf[i];
    std::string write = "no file";
    if (!path.empty()) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            const bool wrote = ::write(fd, "plug-in was here\n", 17) == 17;
            ::close(fd);
            write = wrote ? "written" : std::strerror(errno);
        } else {
            write = std::strerror(errno);
        }
    }
    const std::string ids = "uid " + std::to_string(::getuid()) + " euid " + std::to_string(::geteuid()) + " gid " +
                            std::to_string(::getgid()) + " egid " + std::to_string(::getegid()) + " groups " +
                            std::to_string(::getgroups(0, nullptr));
    return ParserResult{ids, "", write};
}
