// Appends packet log records to the file named by "LogFileName", keeping it open between records.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "PacketLog.h"

class PacketLogWriter {
public:
    PacketLogWriter() = default;
    ~PacketLogWriter();
    PacketLogWriter(const PacketLogWriter&) = delete;
    PacketLogWriter& operator=(const PacketLogWriter&) = delete;

    // Appends one record to path. The open file is used again only while path still names it
    // (same device and inode); a deleted or moved log is created anew and another path opens
    // another file. A record that cannot be written is lost and counted; false then.
    bool Write(const std::string& path, const LogRecordFields& fields, std::string_view datagram);

    // Records that could not be written, for the status line.
    std::uint64_t FailedWrites() const { return m_failed.load(); }

private:
    bool EnsureOpen(const std::string& path);
    void Close();

    int m_fd = -1;
    std::string m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::string m_record;  // reused between records
    std::atomic<std::uint64_t> m_failed{0};
};
