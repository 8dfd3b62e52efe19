// Settings file location, temporary path and kernel version text from the environment and uname.
#include "platform/SystemInfo.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <vector>

std::string SettingsFilePath()
{
    if (const char* explicitPath = std::getenv("HALVERN_SETTINGS"); explicitPath && *explicitPath)
        return explicitPath;
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        config = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        config = std::string(home) + "/.config";
    else
        config = HomeOfUser() + "/.config";
    return config + "/halvern/settings.ini";
}

std::string HomeOfUser()
{
    // Without HOME the password database names the home folder, never the working directory, which
    // may be anybody's.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry {};
    passwd* found = nullptr;
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    if (found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return found->pw_dir;
    // No entry for this user: a home that exists nowhere, so nothing is read or written there.
    return "/nonexistent";
}

std::string TempPath()
{
    std::string path = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        path = tmp;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string KernelVersionText()
{
    struct utsname name {};
    unsigned major = 0, minor = 0, patch = 0;
    if (::uname(&name) == 0)
        std::sscanf(name.release, "%u.%u.%u", &major, &minor, &patch);
    unsigned value = (major << 16) | ((minor & 0xFF) << 8) | (patch & 0xFF);
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}
