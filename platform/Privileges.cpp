// Reads the effective user and the capability sets of this process.
#include "platform/Privileges.h"

#include <unistd.h>

#include <fstream>
#include <string>

// Checks the three user IDs first, counting a failed query as elevated, and then looks for a
// nonzero capability mask.
bool HasElevatedRights()
{
    uid_t real = 0;
    uid_t effective = 0;
    uid_t saved = 0;
    if (::getresuid(&real, &effective, &saved) != 0 || real == 0 || effective == 0 || saved == 0)
        return true;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0 || line.rfind("CapPrm:", 0) == 0 || line.rfind("CapAmb:", 0) == 0) {
            // Each label is 7 characters long, so the search starts just past it; 0000000000000400
            // stops at the 4.
            if (line.find_first_not_of("0 \t", 7) != std::string::npos)
                return true;
        }
    }
    return false;
}
