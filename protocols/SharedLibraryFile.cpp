// SharedLibraryProblem: the ELF identification and object type at the start of a file.
#include "protocols/SharedLibraryFile.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::string SharedLibraryProblem(const std::string& path)
{
    // O_NONBLOCK: a FIFO must not hold the dialog.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::strerror(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return "it is not a regular file";
    }
    // e_ident and e_type lie at the same offsets in 32- and 64-bit headers.
    unsigned char header[EI_NIDENT + 2] = {};
    std::size_t got = 0;
    while (got < sizeof header) {
        const ssize_t n = ::read(fd, header + got, sizeof header - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got < sizeof header || std::memcmp(header, ELFMAG, SELFMAG) != 0)
        return "it is not an ELF file";
    const unsigned type = header[EI_DATA] == ELFDATA2MSB ? (header[EI_NIDENT] << 8) | header[EI_NIDENT + 1]
                                                         : header[EI_NIDENT] | (header[EI_NIDENT + 1] << 8);
    if (type != ET_DYN)
        return "it is an ELF file but not a shared library";
    return {};
}
