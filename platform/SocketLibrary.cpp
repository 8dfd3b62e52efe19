// Fills the socket library's information block from the running system.
#include "platform/SocketLibrary.h"

#include <sys/resource.h>
#include <sys/utsname.h>

#include <algorithm>

// Fills the block once, at construction, so a later change of the open-file limit does not show in
// Info().
SocketLibrary::SocketLibrary()
{
    m_info.version = 0x0202;
    m_info.highVersion = 0x0202;
    m_info.description = "Linux sockets";
    struct utsname name {};
    m_info.systemStatus = ::uname(&name) == 0 ? std::string(name.sysname) + " " + name.release : "Running";
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t limit = files.rlim_cur == RLIM_INFINITY ? rlim_t{65535} : files.rlim_cur;
        // rlim_cur is the soft limit, the one in force: 1024 stays 1024, 524288 becomes 65535.
        m_info.maxSockets = static_cast<std::uint16_t>(std::min<rlim_t>(limit, 65535));
    }
    m_info.maxUdpDg = 65507;
    m_started = true;
}
