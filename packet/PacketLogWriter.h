// Appends packet log records to the file named by "LogFileName", keeping it open between records.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "packet/PacketLog.h"

class PacketLogWriter {
public:
    // While gathering, records wait in memory and go to the file together: once this many bytes
    // are waiting, or the oldest has waited this long when the next record comes.
    static constexpr std::size_t kGatherBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds kGatherTime{100};

    PacketLogWriter() = default;
    ~PacketLogWriter();
    PacketLogWriter(const PacketLogWriter&) = delete;
    PacketLogWriter& operator=(const PacketLogWriter&) = delete;

    // Appends one record to path. The open file is used again only while path still names it
    // (same device and inode); a deleted or moved log is created anew and another path opens
    // another file. A record that cannot be written is lost and counted; false then. While
    // gathering, the record is only kept (true) and written by a later Write or by Flush.
    bool Write(const std::string& path, const LogRecordFields& fields, std::string_view datagram);

    // Gathering trades one write per record for one per batch; the owner must call Flush when no
    // record follows soon (the capture waits for traffic, stops or ends). Switching it off flushes.
    void SetGathering(bool on);
    // Writes the records kept so far. False when any of them was lost.
    bool Flush();
    // Flush when the oldest record kept has waited kGatherTime.
    void FlushIfDue();
    bool HasPending() const { return !m_ends.empty(); }

    // Records that could not be written, for the status line.
    std::uint64_t FailedWrites() const { return m_failed.load(); }

private:
    bool EnsureOpen(const std::string& path);
    void Close();

    int m_fd = -1;
    std::string m_path;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_gathering = false;
    std::string m_records;            // records not yet written, all for m_recordsPath
    std::vector<std::size_t> m_ends;  // offset just past each of them in m_records
    std::string m_recordsPath;
    std::chrono::steady_clock::time_point m_firstKept;
    std::atomic<std::uint64_t> m_failed{0};
};
