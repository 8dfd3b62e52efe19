// FileTrust: the ssh StrictModes rule for the catalogue, plug-ins, rule files, DNS file and log.
#include "platform/FileTrust.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// True when group gid has no one but the owner in it: the owner's own group (the owner's primary
// group without further members, or a group whose one member is the owner), as made for every user
// where the umask lets groups write (002). Debian's ssh accepts group write for such a group too.
bool GroupOfOwnerAlone(uid_t owner, gid_t gid)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> userBuffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> groupBuffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd user {};
    passwd* foundUser = nullptr;
    group entry {};
    group* foundGroup = nullptr;
    if (::getpwuid_r(owner, &user, userBuffer.data(), userBuffer.size(), &foundUser) != 0 || foundUser == nullptr)
        return false;
    while (::getgrgid_r(gid, &entry, groupBuffer.data(), groupBuffer.size(), &foundGroup) == ERANGE &&
           groupBuffer.size() < (1u << 22))
        groupBuffer.resize(groupBuffer.size() * 2);
    if (foundGroup == nullptr)
        return false;
    char** members = foundGroup->gr_mem;
    if (members == nullptr || members[0] == nullptr)
        return foundUser->pw_gid == gid;
    return members[1] == nullptr && std::strcmp(members[0], foundUser->pw_name) == 0;
}

// The owner and mode rule shared by files and folders.
std::optional<std::string> OwnerOrModeReason(const struct stat& info)
{
    const uid_t user = ::geteuid();
    if (info.st_uid != user && info.st_uid != 0)
        return "it is owned by user " + std::to_string(info.st_uid) + ", not by you or root";
    if ((info.st_mode & S_IWOTH) != 0)
        return std::string("others may write it");
    if ((info.st_mode & S_IWGRP) != 0 && !GroupOfOwnerAlone(info.st_uid, info.st_gid))
        return "group " + std::to_string(info.st_gid) + " may write it";
    return std::nullopt;
}

std::string ParentOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

}  // namespace

std::optional<std::string> UntrustedFolderReason(const std::string& folder)
{
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return std::string(std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return std::string("it is not a folder");
    return OwnerOrModeReason(info);
}

std::optional<std::string> UntrustedFoldersReason(const std::string& path)
{
    std::string folder = ParentOf(path);
    const bool absolute = !path.empty() && path.front() == '/';
    while (true) {
        if (auto reason = UntrustedFolderReason(folder))
            return "folder " + folder + ": " + *reason;
        if (absolute || folder == ".")
            return std::nullopt;
        // "a/b" -> "a" -> "."; a path of ".." steps is walked the same way.
        folder = ParentOf(folder);
    }
}

std::optional<std::string> UntrustedFileReason(const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return std::string("it is not a regular file");
    return OwnerOrModeReason(info);
}

TrustedFile OpenTrustedFile(const std::string& path, int flags, mode_t mode)
{
    TrustedFile file;
    if (path.empty()) {
        file.missing = true;
        return file;
    }
    // The folders first: a file is not even created in a folder that someone else may write.
    if (auto reason = UntrustedFoldersReason(path)) {
        struct stat folder {};
        if (::stat(ParentOf(path).c_str(), &folder) != 0 && errno == ENOENT)
            file.missing = true;
        else
            file.refusal = *reason;
        return file;
    }
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0) {
        const int error = errno;
        struct stat named {};
        if (error == ENOENT)
            file.missing = true;
        else if (::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode))
            file.refusal = "it is a symbolic link";
        else if (error == ENXIO || (::lstat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)))
            file.refusal = "it is not a regular file";
        else
            file.refusal = std::strerror(error);
        return file;
    }
    if (::fstat(fd, &file.info) != 0) {
        file.refusal = std::strerror(errno);
        ::close(fd);
        return file;
    }
    if (auto reason = UntrustedFileReason(file.info)) {
        file.refusal = *reason;
        ::close(fd);
        return file;
    }
    file.fd = fd;
    return file;
}
