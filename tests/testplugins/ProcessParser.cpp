// Test plug-in that reports the process it runs in: its environment size and its open descriptors.
#include <dirent.h>

#include <cstdlib>
#include <set>
#include <string>

#include "ParserApi.h"

extern char** environ;

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* /*datagram*/)
{
    int variables = 0;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        ++variables;
    std::set<int> descriptors;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(dir);
        while (dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own)
                descriptors.insert(std::atoi(entry->d_name));
        ::closedir(dir);
    }
    std::string open;
    for (int fd : descriptors)
        open += (open.empty() ? "" : ",") + std::to_string(fd);
    return ParserResult{"env " + std::to_string(variables) + " fds " + open, "", ""};
}
