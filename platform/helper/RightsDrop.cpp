// Drops capabilities with the raw capget/capset calls: the helper needs no library for three system calls.
#include "platform/helper/RightsDrop.h"

#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

// Debian's nobody and nogroup.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

std::string Failed(const char* what)
{
    return std::string("the capture helper cannot drop its rights (") + what + "): " +
           std::system_category().message(errno);
}

bool ReadSets(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

}  // namespace

std::optional<std::string> DropAllRights()
{
    __user_cap_data_struct data[2] = {};
    if (!ReadSets(data))
        return Failed("capget");
    // The bounding set can only shrink with CAP_SETPCAP (a helper run as root); otherwise
    // no_new_privs and the empty permitted set already keep any later execve from gaining rights.
    if (data[CAP_SETPCAP / 32].effective & (1u << (CAP_SETPCAP % 32))) {
        for (int cap = 0; ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0) >= 0; ++cap)
            if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0)
                return Failed("bounding set");
    }
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return Failed("ambient set");
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return Failed("no_new_privs");
    uid_t real = 0, effective = 0, saved = 0;
    ::getresuid(&real, &effective, &saved);
    if (real == 0 || effective == 0 || saved == 0) {
        // Without capabilities root still owns root's files: the helper forwards as nobody.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNogroup, kNogroup, kNogroup) != 0)
            return Failed("groups");
        if (::setresuid(kNobody, kNobody, kNobody) != 0)
            return Failed("user");
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    if (::syscall(SYS_capset, &header, none) != 0)
        return Failed("capset");
    if (!ReadSets(data))
        return Failed("capget");
    for (const __user_cap_data_struct& set : data)
        if (set.effective != 0 || set.permitted != 0 || set.inheritable != 0) {
            errno = EPERM;
            return Failed("capabilities left");
        }
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);  // a uid change sets it again; nobody else may trace the helper
    return std::nullopt;
}
