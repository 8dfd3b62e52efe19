// One catalogue section in memory: the five texts of a protocol number.
#pragma once

#include <string>

struct ProtocolEntry {
    std::string Name;
    std::string Description;
    std::string DLL;
    std::string RFC;
    std::string URL;
};
