// The private temporary packet folder itself: kept open by descriptor, its files written, read, listed and deleted relative to it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

class PacketFolder {
public:
    struct File {
        std::string name;
        std::uint64_t size = 0;
        struct timespec modified {};
    };

    // base is the user's temporary folder; the packet folder is base/~hv_tmp.
    explicit PacketFolder(std::string base);
    ~PacketFolder();
    PacketFolder(const PacketFolder&) = delete;
    PacketFolder& operator=(const PacketFolder&) = delete;

    // The folder's path ending with "/", created private (0700) when missing. A planted path that
    // is a symlink, no folder, not ours or open to others is not used: a private mkdtemp folder
    // takes its place. Empty when no private folder could be made. Every member is thread-safe.
    std::string Path();
    // Writes the bytes to the named file (an existing one is emptied first), never following a
    // symlink; a file that could not be written whole is removed. False when it was not written.
    bool Write(const std::string& name, const char* data, std::size_t size);
    // The first limit bytes of a regular file of that name, or nothing; modified (when given)
    // receives the file's modification time.
    std::optional<std::string> Read(const std::string& name, std::size_t limit, struct timespec* modified = nullptr);
    bool Unlink(const std::string& name);
    // The files in the folder, oldest first: by modification time, then by name with the leading
    // row number compared as a number.
    std::vector<File> FilesOldestFirst();
    // Deletes every file in the folder; failures are ignored.
    void DeleteAll();
    // Removes the (empty) folder itself, only while its path still names the folder held open.
    void Remove();

    // A name that stays inside the folder when opened relative to it.
    static bool IsPlainName(const std::string& name);

private:
    bool EnsureLocked();
    void CloseLocked();
    // The folder lock shared with a usable folder, or an unlocked lock when there is none.
    std::shared_lock<std::shared_mutex> Shared();

    std::shared_mutex m_mutex;  // exclusive while the folder is opened, made again or removed
    std::string m_base;
    std::string m_path;  // resolved path ending with "/", empty until first use
    int m_fd = -1;
};
