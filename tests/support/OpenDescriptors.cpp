// Counts the entries of /proc/self/fd.
#include "tests/support/OpenDescriptors.h"

#include <filesystem>

std::size_t OpenDescriptorCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;  // includes the descriptor of the listing itself, the same on every call
}
