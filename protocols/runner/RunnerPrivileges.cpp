// RunnerPrivileges: capability sets emptied through prctl and capset.
#include "protocols/runner/RunnerPrivileges.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

bool DropRunnerPrivileges()
{
    bool dropped = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
    // The bounding set first: removing from it needs CAP_SETPCAP, which goes last. Without that
    // capability there is nothing in the other sets that exec could raise anyway.
    for (unsigned long cap = 0;; ++cap) {
        const int held = ::prctl(PR_CAPBSET_READ, cap, 0, 0, 0);
        if (held < 0)
            break;  // past the last capability the kernel knows
        if (held == 1 && ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EPERM)
            dropped = false;
    }
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capset, &header, none) != 0)
        dropped = false;
    return dropped;
}
