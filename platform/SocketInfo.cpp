// Fills the socket information block from the running system.
#include "platform/SocketInfo.h"

#include <sys/resource.h>
#include <sys/utsname.h>

#include <algorithm>

// Builds the block afresh on each call from constants, uname and the soft open-file limit, with a
// fallback where a call fails.
SocketInfo SystemSocketInfo()
{
    SocketInfo info;
    info.version = 0x0202;
    info.highVersion = 0x0202;
    info.description = "Linux sockets";
    struct utsname name {};
    info.systemStatus = ::uname(&name) == 0 ? std::string(name.sysname) + " " + name.release : "Running";
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t limit = files.rlim_cur == RLIM_INFINITY ? rlim_t{65535} : files.rlim_cur;
        // Clamped before the narrowing: 1048576 gives 65535, where the bare cast would give 0.
        info.maxSockets = static_cast<std::uint16_t>(std::min<rlim_t>(limit, 65535));
    }
    info.maxUdpDg = 65507;
    return info;
}
