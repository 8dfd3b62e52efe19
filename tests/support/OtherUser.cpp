// OtherUser: useradd and groupadd under names made of the process id and a counter, userdel and groupdel at the end.
#include "tests/support/OtherUser.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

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
    if (const passwd* entry = ::getpwnam(m_name.c_str())) {
        m_uid = entry->pw_uid;
        m_gid = entry->pw_gid;
    }
}

OtherUser::~OtherUser()
{
    if (m_uid != 0)
        (void)std::system(("userdel " + m_name + " 2>/dev/null").c_str());
    if (m_shared != 0)
        (void)std::system(("groupdel " + m_name + "g 2>/dev/null").c_str());
}

void OtherUser::Own(const std::filesystem::path& path) const
{
    namespace fs = std::filesystem;
    (void)::lchown(path.c_str(), m_uid, m_gid);
    if (fs::is_directory(fs::symlink_status(path)))
        for (const auto& entry : fs::recursive_directory_iterator(path))
            (void)::lchown(entry.path().c_str(), m_uid, m_gid);
}

gid_t OtherUser::SharedGroup()
{
    if (m_shared != 0 || m_uid == 0)
        return m_shared;
    const std::string group = m_name + "g";
    if (std::system(("groupadd --system " + group + " 2>/dev/null").c_str()) != 0)
        return 0;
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
