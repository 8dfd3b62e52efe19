// RunnerPrivileges: the switch to nobody through setgroups, setresgid and setresuid, and the capability sets emptied through prctl and capset.
#include "protocols/runner/RunnerPrivileges.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// The ids of "nobody" and "nogroup" where the databases have none.
constexpr uid_t kFallbackUser = 65534;
constexpr gid_t kFallbackGroup = 65534;

bool HoldsRootIdentity()
{
    uid_t real = 0;
    uid_t effective = 0;
    uid_t saved = 0;
    if (::getresuid(&real, &effective, &saved) != 0)
        return true;
    return real == 0 || effective == 0 || saved == 0;
}

// The user and group a runner started by root becomes; never root itself.
void UnprivilegedIds(uid_t& userId, gid_t& groupId)
{
    userId = kFallbackUser;
    groupId = kFallbackGroup;
    std::vector<char> buffer(16384);
    passwd user{};
    passwd* foundUser = nullptr;
    if (::getpwnam_r("nobody", &user, buffer.data(), buffer.size(), &foundUser) == 0 && foundUser != nullptr &&
        foundUser->pw_uid != 0) {
        userId = foundUser->pw_uid;
        if (foundUser->pw_gid != 0)
            groupId = foundUser->pw_gid;
    }
    group noGroup{};
    group* foundGroup = nullptr;
    if (::getgrnam_r("nogroup", &noGroup, buffer.data(), buffer.size(), &foundGroup) == 0 && foundGroup != nullptr &&
        foundGroup->gr_gid != 0)
        groupId = foundGroup->gr_gid;
}

std::string Failed(const char* step)
{
    return std::string(step) + ": " + std::strerror(errno);
}

// Switches every user and group id to nobody's, with no supplementary group, and checks that none
// of root's is left.
bool BecomeNobody(std::string& error)
{
    uid_t userId = 0;
    gid_t groupId = 0;
    UnprivilegedIds(userId, groupId);
    // Groups first: changing them needs the rights that the change of user ends.
    if (::setgroups(0, nullptr) != 0) {
        error = Failed("setgroups");
        return false;
    }
    if (::setresgid(groupId, groupId, groupId) != 0) {
        error = Failed("setresgid");
        return false;
    }
    if (::setresuid(userId, userId, userId) != 0) {
        error = Failed("setresuid");
        return false;
    }
    gid_t real = 0;
    gid_t effective = 0;
    gid_t saved = 0;
    if (HoldsRootIdentity() || ::getresgid(&real, &effective, &saved) != 0 || real != groupId ||
        effective != groupId || saved != groupId || ::getgroups(0, nullptr) != 0) {
        error = "the user and group ids did not change";
        return false;
    }
    return true;
}

}  // namespace

bool DropRunnerPrivileges(std::string& error)
{
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        error = Failed("no_new_privs");
        return false;
    }
    // The bounding set first: removing from it needs CAP_SETPCAP, which the change of user ends.
    // Without that capability there is nothing in the other sets that exec could raise anyway.
    for (unsigned long cap = 0;; ++cap) {
        const int held = ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0);
        if (held < 0)
            break;  // past the last capability the kernel knows
        if (held == 1 && ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EPERM) {
            error = Failed("dropping the bounding set");
            return false;
        }
    }
    if (HoldsRootIdentity() && !BecomeNobody(error))
        return false;
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capset, &header, none) != 0) {
        error = Failed("capset");
        return false;
    }
    return true;
}
