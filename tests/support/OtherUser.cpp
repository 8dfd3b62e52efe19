// OtherUser: useradd and groupadd under names made of the process id and a counter, userdel and groupdel at the end.
#include "tests/support/OtherUser.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace {

// Makes a throwaway account by running useradd in a shell and reading its ids back from the user
// database. An id of 0 stands for "not made": a failed useradd leaves m_uid at 0 instead of
// throwing, SharedGroup then returns 0 without trying, and the destructor runs userdel or groupdel
// just for a nonzero id. The group is made on the first SharedGroup call, under the user's name
// with a "g" added, such as hvt4242x0g for hvt4242x0.
std::string UniqueName()
{
    static std::atomic<int> counter{0};
    return "hvt" + std::to_string(::getpid()) + "x" + std::to_string(counter++);
}

}  // namespace

OtherUser::OtherUser() : m_name(UniqueName())
{
    const std::string add = "useradd --system --no-create-home --shell /usr/sbin/nologin " + m_name + " 2>/dev/null";
    if (std::system(add.c_str()) != 0)
        return;
    // useradd picks the ids, so they can be looked up by name only after it has succeeded.
    if (const passwd* entry = ::getpwnam(m_name.c_str())) {
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
    }
}

OtherUser::~OtherUser()
{
    // A destructor has no one to tell: a user or group that could not be removed stays behind.
    if (m_uid != 0 && std::system(("userdel " + m_name + " 2>/dev/null").c_str()) != 0) {
    }
    if (m_shared != 0 && std::system(("groupdel " + m_name + "g 2>/dev/null").c_str()) != 0) {
    }
}

void OtherUser::Own(const std::filesystem::path& path) const
{
    namespace fs = std::filesystem;
    // The first failure throws, and the entries before it keep their new owner.
    const auto own = [this](const fs::path& one) {
        if (::lchown(one.c_str(), m_uid, m_gid) != 0)
            throw std::runtime_error("cannot give " + one.string() + " to " + m_name);
    };
    own(path);
    // symlink_status does not follow links, so a link given as path is not walked into its target.
    if (fs::is_directory(fs::symlink_status(path)))
        for (const auto& entry : fs::recursive_directory_iterator(path))
            own(entry.path());
}

gid_t OtherUser::SharedGroup()
{
    if (m_shared != 0 || m_uid == 0)
        return m_shared;
    const std::string group = m_name + "g";
    if (std::system(("groupadd --system " + group + " 2>/dev/null").c_str()) != 0)
        return 0;
    // Stored before usermod runs, so the destructor removes the group even when adding the member
    // fails.
    if (const struct group* entry = ::getgrnam(group.c_str()))
        m_shared = entry->gr_gid;
    if (std::system(("usermod -a -G " + group + " " + m_name + " 2>/dev/null").c_str()) != 0)
        return 0;
    return m_shared;
}

const char* OtherUserSkipReason()
{
    if (::geteuid() == 0 || std::getenv("CI") != nullptr)
        return nullptr;
    return "making another user needs root";
}
