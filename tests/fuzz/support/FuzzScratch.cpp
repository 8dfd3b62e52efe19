// FuzzScratch: mkdtemp folder with the program's resource folders, entered for the process's lifetime.
#include "tests/fuzz/support/FuzzScratch.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Builds a private folder tree, makes it the process's working directory, points the environment
// into it and deletes it on destruction. The constructor remembers the old directory first, then
// creates the folder, fills it, enters it and changes the variables last, when the paths they name
// are known. A failure to create, enter, write or unlink ends in one function that prints the
// step, the path and errno and then aborts, so callers get no error to check.
[[noreturn]] void Fail(const char* what, const std::string& path)
{
    std::fprintf(stderr, "fuzz scratch: %s %s failed: errno %d\n", what, path.c_str(), errno);
    std::abort();
}

void MakeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0)
        Fail("mkdir", path);
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    ::remove(path);
    // Zero tells nftw to go on, so an entry that cannot be removed does not end the walk.
    return 0;
}

}  // namespace

FuzzScratch::FuzzScratch()
{
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size()) != nullptr)
        m_previousDirectory = cwd.data();
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/halvern-fuzz-XXXXXX";
    // mkdtemp replaces the six X characters inside the buffer, so pattern holds the real folder
    // name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        Fail("mkdtemp", pattern);
    m_path = pattern;
    MakeFolder(m_path + "/Resource");
    MakeFolder(m_path + "/Resource/Filter");
    MakeFolder(m_path + "/Resource/PlugIns");
    MakeFolder(m_path + "/tmp");
    if (::chdir(m_path.c_str()) != 0)
        Fail("chdir", m_path);
    if (::setenv("HALVERN_SETTINGS", SettingsPath().c_str(), 1) != 0 ||
        ::setenv("TMPDIR", (m_path + "/tmp").c_str(), 1) != 0)
        Fail("setenv", m_path);
}

// FTW_DEPTH visits a folder after its contents, since remove needs it empty, and FTW_PHYS keeps
// the walk from following symbolic links.
FuzzScratch::~FuzzScratch()
{
    if (!m_previousDirectory.empty() && ::chdir(m_previousDirectory.c_str()) != 0)
        return;  // without a way out of the folder it is left in place
    ::nftw(m_path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void FuzzScratch::WriteFile(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail("open", path);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            Fail("write", path);
        }
        // write may take only part of the bytes; dropping that part lets the next round continue
        // behind it.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0)
        Fail("close", path);
}

void FuzzScratch::RemoveFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        Fail("unlink", path);
}
