// PluginRunnerLocation: finds the runner executable next to /proc/self/exe.
#include "protocols/PluginRunnerLocation.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

std::string PluginRunnerIn(const std::string& folder)
{
    // An empty folder would leave just the bare name, which stat would look up in the working
    // directory.
    if (folder.empty())
        return {};
    const std::string path = (std::filesystem::path(folder) / kPluginRunnerName).string();
    struct stat st {};
    // Directories can pass X_OK too, hence S_ISREG; access checks the real user id, not the
    // effective one.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return {};
    return path;
}

std::string PluginRunnerBesideProgram()
{
    std::error_code error;
    // With error passed, a failed read, as without /proc, gives an empty result instead of
    // throwing.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return PluginRunnerIn(program.parent_path().string());
}
