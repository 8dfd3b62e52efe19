// AppendToFile, AppendWhole and AppendRecords: one write per buffer, retried only for the unwritten rest, a partial record cut off.
#include "packet/FileAppend.h"

#include "platform/FileTrust.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

std::size_t AppendRecords(int fd, std::string_view bytes, std::span<const std::size_t> ends)
{
    const off_t start = ::lseek(fd, 0, SEEK_END);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (done >= bytes.size())
        return ends.size();
    // The records that ended within what was written stay; a partial one after them is cut off,
    // but only when nobody else appended meanwhile, so the tail is ours.
    const auto whole = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), done) - ends.begin());
    const std::size_t keep = whole == 0 ? 0 : ends[whole - 1];
    struct stat info {};
    if (done > keep && start >= 0 && ::fstat(fd, &info) == 0 && info.st_size == start + static_cast<off_t>(done))
        if (::ftruncate(fd, start + static_cast<off_t>(keep)) != 0) {
            // The cut failed: the partial record stays, as it would without the cut.
        }
    return whole;
}

bool AppendWhole(int fd, std::string_view bytes)
{
    const std::size_t end = bytes.size();
    return AppendRecords(fd, bytes, std::span<const std::size_t>(&end, 1)) == 1;
}

bool AppendToFile(const std::string& path, std::string_view bytes, std::string* refusal)
{
    // Never a FIFO (no wait for a reader), a symbolic link or a file someone else could have put there.
    TrustedFile file = OpenTrustedFile(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (file.fd < 0) {
        if (refusal != nullptr)
            *refusal = file.missing ? std::string() : file.refusal;
        return false;
    }
    bool ok = AppendWhole(file.fd, bytes);
    if (::close(file.fd) != 0)
        ok = false;
    return ok;
}
