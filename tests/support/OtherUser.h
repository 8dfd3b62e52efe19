// A system user (and, on request, a group) made for one test under a unique name and removed again, also when the test fails.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

class OtherUser {
public:
    OtherUser();
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    bool Made() const { return m_uid != 0; }
    uid_t Uid() const { return m_uid; }
    gid_t Gid() const { return m_gid; }
    // Gives path and everything below it to this user (links themselves, not what they name).
    void Own(const std::filesystem::path& path) const;
    // A new group with this user as its member, removed with the user; 0 when it could not be made.
    gid_t SharedGroup();

private:
    std::string m_name;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    gid_t m_shared = 0;
};

// Why a test that needs another user cannot run here (not root outside CI); nothing when it can.
// In CI (which runs as root) it never skips.
const char* OtherUserSkipReason();
