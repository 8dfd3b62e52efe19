// Install step: adds catalogue entries for the delivered plug-ins where the catalogue has none.
//
// Usage: halvern-install-plugins CATALOGUE PLUGIN_FOLDER
// Sections 1 (ICMP), 2 (IGMP) and 6 (TCP) are added with the plug-ins' absolute paths only when the
// catalogue has no section for that number; existing entries are never changed.
#include <cstdio>
#include <filesystem>
#include <string>

#include "protocols/PluginEntries.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: halvern-install-plugins CATALOGUE PLUGIN_FOLDER\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(argv[2], error);
    if (error || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "halvern-install-plugins: %s is not a folder\n", argv[2]);
        return 2;
    }
    if (!InstallPluginEntries(argv[1], folder.lexically_normal().string())) {
        std::fprintf(stderr, "halvern-install-plugins: cannot update the catalogue %s\n", argv[1]);
        return 1;
    }
    return 0;
}
