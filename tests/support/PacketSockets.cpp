// Reads /proc for packet sockets, a process's socket descriptors, children and status fields.
#include "tests/support/PacketSockets.h"

#include <filesystem>
#include <fstream>
#include <sstream>

// Turns /proc text into sets, lists and maps that a test can compare: an inode found both here and
// in SocketInodesOf for a process shows that this process holds that packet socket. A process that
// is already gone gives an empty result, because the directory iterators take an error code and a
// stream that failed to open yields no lines.
std::set<unsigned long> PacketSocketInodes()
{
    std::set<unsigned long> inodes;
    std::ifstream table("/proc/thread-self/net/packet");
    std::string line;
    std::getline(table, line);  // the column names; the inode is the last column
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field, last;
        while (fields >> field)
            last = field;
        if (!last.empty())
            inodes.insert(std::stoul(last));
    }
    return inodes;
}

std::set<unsigned long> SocketInodesOf(pid_t pid)
{
    std::set<unsigned long> inodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // A descriptor closed since the listing sets error and is passed over. For "socket:[812]"
        // substr(8) leaves "812]", and stoul stops at the bracket.
        if (!error && target.rfind("socket:[", 0) == 0)
            inodes.insert(std::stoul(target.substr(8)));
    }
    return inodes;
}

std::vector<pid_t> ChildrenOf(pid_t pid)
{
    std::vector<pid_t> children;
    std::error_code error;
    // The kernel lists children per thread, so the lists of the process's threads are joined.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream list(entry.path() / "children");
        for (pid_t child; list >> child;)
            children.push_back(child);
    }
    return children;
}

std::map<std::string, std::string> ProcessStatusOf(pid_t pid)
{
    std::map<std::string, std::string> fields;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Just the leading blanks go, so tabs between several values on one line stay. A name
        // without a value maps to an empty text.
        const std::size_t value = line.find_first_not_of(" \t", colon + 1);
        fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
}
