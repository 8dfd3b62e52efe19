// Reads /proc/PID/maps line by line.
#include "tests/support/ProcessMaps.h"

#include <fstream>

// Searches each whole maps line for a plain substring; a file that cannot be opened gives false.
bool HasMapped(pid_t pid, const std::string& name)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(name) != std::string::npos)
            return true;
    return false;
}
