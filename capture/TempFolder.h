// The private temporary packet folder: one raw file per stored datagram, emptied, purged and read back.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "ParserApi.h"

class TempFolder {
public:
    // base is the user's temporary folder ($TMPDIR, else /tmp); the packet folder is base/~hv_tmp.
    TempFolder();
    explicit TempFolder(std::string base);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path ending with "/", created private (0700) when missing. A planted path that
    // is a symlink, no folder, not ours or open to others is not used: a private mkdtemp folder
    // takes its place. Empty when no private folder could be made. Every member is thread-safe.
    std::string GetTempFolder();
    // Deletes every file in the folder.
    void ClearTempFolder();
    // Deletes files, oldest first (by modification time, then by name with the leading row number
    // compared as a number), until at least bytes are freed or none is left.
    void PurgeTempFolder(std::uint64_t bytes);
    // Removes the (empty) folder itself.
    void RemoveTempFolder();

    // "%s_%s" of number and time text with every '.', ':' and '/' replaced by '_'.
    static std::string FileName(const std::string& numberText, const std::string& timeText);
    // Writes the datagram's bytes to the named file (an existing one is emptied first), never
    // following a symlink. Returns false when the file could not be written.
    bool StoreDatagram(const std::string& fileName, const WSABUF& datagram);
    // The bytes of a stored file (at most 65,535), or nothing when it does not exist.
    std::optional<std::string> ReadDatagram(const std::string& fileName);

    // The cap of "TempFileMaxSZ": its leading decimal number times 1,000,000 (clamped instead of
    // overflowing); 0 or less means no purging.
    static std::int64_t CapFromSetting(const std::string& text);

private:
    // Makes sure m_dirFd designates a usable private folder (re-created when it was removed).
    bool EnsureFolderLocked();
    void CloseFolderLocked();

    std::mutex m_mutex;
    std::string m_base;
    std::string m_folder;  // resolved path ending with "/", empty until first use
    int m_dirFd = -1;
};
