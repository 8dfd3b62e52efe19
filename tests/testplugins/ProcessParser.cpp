// Test plug-in that reports the process it runs in: environment size and open descriptors, and its capability sets as detail.
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "parser_api/ParserApi.h"

// Shows a test what the process around the plug-in holds, by counting environ and reading the
// process's own entries under /proc afresh on each call.
extern char** environ;

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* /*datagram*/)
{
    int variables = 0;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        ++variables;
    std::set<int> descriptors;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        // Listing the folder needs a descriptor of its own, which would otherwise show up in the
        // result.
        const int own = ::dirfd(dir);
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own)
                descriptors.insert(std::atoi(entry->d_name));
        ::closedir(dir);
    }
    // The set is ordered by number, so descriptors 10, 0 and 2 read "0,2,10".
    std::string open;
    for (int fd : descriptors)
        open += (open.empty() ? "" : ",") + std::to_string(fd);
    std::string capabilities;
    std::ifstream status("/proc/self/status");
    // Keeps three sets, each as its seven-character label joined to the value without the tab
    // between them.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("CapEff:", 0) == 0 || line.rfind("CapPrm:", 0) == 0 || line.rfind("CapBnd:", 0) == 0)
            capabilities += (capabilities.empty() ? "" : " ") + line.substr(0, 7) + line.substr(line.find_first_not_of(" \t", 7));
    return ParserResult{"env " + std::to_string(variables) + " fds " + open, "", capabilities};
}
