// The private temporary packet folder: 0700, planted paths refused, files opened relative to it with O_NOFOLLOW.
#include "capture/PacketFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <utility>

#include "platform/ReadRegularFile.h"
#include "platform/WriteAll.h"

namespace {

// Joined to the base for the usual path, and the start of the mkdtemp name when that path can't be
// used.
constexpr const char* kFolderName = "~hv_tmp";

// A folder we may use: a real directory of ours that nobody else can read, write or enter.
bool IsPrivateFolder(int fd)
{
    struct stat info {};
    // Checked on the open descriptor, so the folder tested is the one later used, whatever happens
    // to its path. Any group or other bit refuses it: 0700 & 077 is 0, but 0750 & 077 is 050.
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

int OpenFolder(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A folder deleted while open keeps a valid descriptor, but its link count drops to 0. A negative
// fd counts as gone.
bool StillThere(int fd)
{
    struct stat info {};
    return fd >= 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0;
}

// Every entry of the folder except "." and ".." that is not itself a folder.
std::vector<PacketFolder::File> ListFiles(int dirFd)
{
    std::vector<PacketFolder::File> files;
    // Opening "." again gives this listing its own read position, since threads share dirFd, and
    // lets closedir close it without closing dirFd.
    int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return files;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return files;
    }
    while (const struct dirent* item = ::readdir(dir)) {
        std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        // An entry deleted since readdir returned it is skipped. A symlink is listed as itself,
        // with its own size and time.
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode))
            continue;
        files.push_back({std::move(name), static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)), info.st_mtim});
    }
    ::closedir(dir);
    return files;
}

// Name order in which "9_..." comes before "10_...": the leading row numbers compare as numbers.
bool NameBefore(const std::string& a, const std::string& b)
{
    auto digits = [](const std::string& s) {
        std::size_t n = 0;
        while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n])))
            ++n;
        return n;
    };
    std::size_t da = digits(a), db = digits(b);
    // Leading zeros are skipped, but the last digit stays: "007" compares as "7" and "000" as "0".
    std::size_t za = 0, zb = 0;
    while (za + 1 < da && a[za] == '0')
        ++za;
    while (zb + 1 < db && b[zb] == '0')
        ++zb;
    if (da > 0 && db > 0) {
        std::string_view na(a.data() + za, da - za), nb(b.data() + zb, db - zb);
        // Without leading zeros, the number with more digits is larger, so nothing is converted
        // and no length can overflow: "9" has 1 digit, "10" has 2, so 9 comes first.
        if (na.size() != nb.size())
            return na.size() < nb.size();
        if (na != nb)
            return na < nb;
    }
    // Reached when a name has no leading number or the numbers are equal. Comparing the whole
    // names still orders "07_a" and "7_a", so different names never tie.
    return a < b;
}

bool OlderFirst(const PacketFolder::File& a, const PacketFolder::File& b)
{
    if (a.modified.tv_sec != b.modified.tv_sec)
        return a.modified.tv_sec < b.modified.tv_sec;
    if (a.modified.tv_nsec != b.modified.tv_nsec)
        return a.modified.tv_nsec < b.modified.tv_nsec;
    return NameBefore(a.name, b.name);
}

}  // namespace

PacketFolder::PacketFolder(std::string base) : m_base(std::move(base))
{
    // "/tmp//" becomes "/tmp", while a lone "/" stays.
    while (m_base.size() > 1 && m_base.back() == '/')
        m_base.pop_back();
}

PacketFolder::~PacketFolder()
{
    CloseLocked();
}

bool PacketFolder::IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

void PacketFolder::CloseLocked()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

// Needs m_mutex held exclusively, as it may replace m_fd and m_path. On false both are left unset.
bool PacketFolder::EnsureLocked()
{
    if (m_fd >= 0) {
        if (StillThere(m_fd))
            return true;
        CloseLocked();  // removed underneath: make it again
    }

    std::string path = m_base + "/" + kFolderName;
    // An existing entry is no failure here: opening it without following a symlink and checking it
    // decides whether it is used.
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        int fd = OpenFolder(path);
        if (fd >= 0 && IsPrivateFolder(fd)) {
            m_fd = fd;
            m_path = path + "/";
            return true;
        }
        if (fd >= 0)
            ::close(fd);
    }

    // The usual path is missing, planted or open to others: use a fresh private folder instead.
    std::string pattern = path + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so pattern is the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        return false;
    int fd = OpenFolder(pattern);
    if (fd < 0 || !IsPrivateFolder(fd)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = pattern + "/";
    return true;
}

// A shared lock can't be upgraded, so it is released before the exclusive one is taken. Another
// thread may remove the folder in between, hence the loop checks again under a new shared lock.
// Callers keep the returned lock while they use m_fd, so it can't be closed or replaced meanwhile.
std::shared_lock<std::shared_mutex> PacketFolder::Shared()
{
    for (;;) {
        std::shared_lock shared(m_mutex);
        if (StillThere(m_fd))
            return shared;
        shared.unlock();
        std::unique_lock exclusive(m_mutex);
        if (!EnsureLocked())
            return {};
    }
}

std::string PacketFolder::Path()
{
    std::unique_lock lock(m_mutex);
    EnsureLocked();
    return m_path;
}

bool PacketFolder::Write(const std::string& name, const char* data, std::size_t size)
{
    if (!IsPlainName(name) || (data == nullptr && size > 0))
        return false;
    std::shared_lock folder = Shared();
    if (!folder)
        return false;
    // O_NONBLOCK keeps a planted FIFO from blocking the writer; regular files ignore it.
    int fd = ::openat(m_fd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && WriteAll(fd, data, size);
    // Some file systems report a failed write only at close, so that counts as a failure too.
    if (::close(fd) != 0)
        ok = false;
    // If fstat failed, info is still zeroed and S_ISREG is false, so nothing is unlinked.
    if (!ok && S_ISREG(info.st_mode))
        ::unlinkat(m_fd, name.c_str(), 0);  // never leave a partial copy to be shown later
    return ok;
}

std::optional<std::string> PacketFolder::Read(const std::string& name, std::size_t limit, struct timespec* modified)
{
    if (!IsPlainName(name))
        return std::nullopt;
    std::shared_lock folder = Shared();
    if (!folder)
        return std::nullopt;
    const int fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> bytes = ReadRegularFile(fd, limit);
    struct stat info {};
    if (bytes && modified != nullptr) {
        // Taken from the same descriptor as the bytes, so both belong to one file even if the name
        // is replaced meanwhile. Without a time the whole read fails.
        if (::fstat(fd, &info) == 0)
            *modified = info.st_mtim;
        else
            bytes.reset();
    }
    ::close(fd);
    return bytes;
}

bool PacketFolder::Unlink(const std::string& name)
{
    if (!IsPlainName(name))
        return false;
    std::shared_lock folder = Shared();
    return folder && ::unlinkat(m_fd, name.c_str(), 0) == 0;
}

std::vector<PacketFolder::File> PacketFolder::FilesOldestFirst()
{
    std::shared_lock folder = Shared();
    if (!folder)
        return {};
    std::vector<File> files = ListFiles(m_fd);
    std::sort(files.begin(), files.end(), OlderFirst);
    return files;
}

void PacketFolder::DeleteAll()
{
    std::shared_lock folder = Shared();
    if (!folder)
        return;
    // Subfolders aren't listed, so they stay, and Remove's rmdir then fails.
    for (const File& file : ListFiles(m_fd))
        ::unlinkat(m_fd, file.name.c_str(), 0);
}

void PacketFolder::Remove()
{
    std::unique_lock lock(m_mutex);
    if (m_fd < 0) {
        // Not opened by this object: only a folder that passes the same checks is removed.
        if (!EnsureLocked())
            return;
    }
    struct stat ours {}, atPath {};
    // The final "/" is cut off because with it lstat would follow a symlink at the path instead of
    // describing the link.
    std::string path = m_path.substr(0, m_path.size() - 1);
    // Remove the path only while it still names the folder we hold open.
    if (::fstat(m_fd, &ours) == 0 && ::lstat(path.c_str(), &atPath) == 0 && ours.st_dev == atPath.st_dev &&
        ours.st_ino == atPath.st_ino)
        ::rmdir(path.c_str());
    // Closed even when the folder was not removed; the next use opens or creates one again.
    CloseLocked();
}
