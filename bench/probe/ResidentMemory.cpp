// Reads VmRSS from /proc/self/status.
#include "bench/probe/ResidentMemory.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

std::optional<std::uint64_t> ResidentBytesFromStatus(std::string_view status)
{
    constexpr std::string_view kKey = "VmRSS:";
    std::size_t at = 0;
    while (at < status.size()) {
        std::size_t end = status.find('\n', at);
        if (end == std::string_view::npos)
            end = status.size();
        std::string_view line = status.substr(at, end - at);
        at = end + 1;
        if (line.substr(0, kKey.size()) != kKey)
            continue;
        line.remove_prefix(kKey.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        std::uint64_t kib = 0;
        auto [next, ec] = std::from_chars(line.data(), line.data() + line.size(), kib);
        if (ec != std::errc() || std::string_view(next, static_cast<std::size_t>(line.data() + line.size() - next)) != " kB")
            return std::nullopt;
        return kib * 1024;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ResidentBytes()
{
    std::ifstream file("/proc/self/status");
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return ResidentBytesFromStatus(text.str());
}
