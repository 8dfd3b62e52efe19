// Builds pcap and pcapng capture files with a chosen link type and records, for replay fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class PcapWriter {
public:
    enum class Format { Pcap, PcapNg };

    explicit PcapWriter(std::uint32_t linkType, Format format = Format::Pcap);

    // Adds one record holding frame, stamped seconds + microseconds since the epoch (pcap keeps
    // the low 32 bits of the seconds and the microseconds as given, out of range or not).
    // originalLength above the frame's size makes a record cut short by the capture.
    void Add(const std::string& frame, std::uint64_t seconds, std::uint32_t microseconds = 0,
             std::uint32_t originalLength = 0);
    // The whole file.
    std::string Bytes() const;
    // Writes the file without its last cutBytes bytes (cutBytes > 0 gives a file cut short).
    void Write(const std::filesystem::path& path, std::size_t cutBytes = 0) const;

private:
    struct Record {
        std::string frame;
        std::uint64_t seconds;
        std::uint32_t microseconds;
        std::uint32_t originalLength;
    };
    std::uint32_t m_linkType;
    Format m_format;
    std::vector<Record> m_records;
};
