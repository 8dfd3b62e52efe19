// Reads the records of a pcap or pcapng file from a byte stream, each with its own link type and time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/CaptureByteStream.h"

struct CaptureRecord {
    int linkType = 0;  // as pcap_datalink reports it (LINKTYPE_RAW read as DLT_RAW, and so on)
    const unsigned char* data = nullptr;
    std::size_t captured = 0;  // bytes at data
    std::size_t original = 0;  // the frame's length on the wire, as the record says
    std::timespec when{};
};

// pcap (microsecond, nanosecond and the modified format, either byte order) and pcapng (any number
// of sections in either byte order, interfaces of different link types, if_tsresol and
// if_tsoffset, enhanced, simple and obsolete packet blocks). Every length is checked against the
// block or record it lies in before a byte is read: a damaged file ends with Failed.
class CaptureRecordReader {
public:
    enum class Result { Ready, Record, End, Interrupted, Failed };

    explicit CaptureRecordReader(CaptureByteStream& bytes) : m_bytes(bytes) {}

    // Reads the file header, for pcapng also the interface blocks before the first packet: Ready,
    // or why not.
    Result ReadHeader();
    // The next record; its data stays valid until the next call.
    Result Next(CaptureRecord& record);
    // Why the reading failed ("truncated: ...", "unknown file format", ...).
    const std::string& Error() const { return m_error; }
    // The link types of the interfaces known so far (a pcap file: its one link type).
    const std::vector<int>& LinkTypes() const { return m_linkTypes; }
    // A pcap file's seconds are unsigned 32-bit; pcapng times are 64-bit.
    bool IsPcapng() const { return m_pcapng; }
    // Whether the next record or block is whole in the stream's buffer.
    bool NextIsBuffered() const;

private:
    struct Interface {
        int linkType = 0;
        std::uint32_t snapLength = 0;  // 0: none
        std::uint64_t perSecond = 1000000;  // time units per second (if_tsresol)
        std::int64_t offsetSeconds = 0;
    };

    Result ReadPcapHeader();
    Result NextPcap(CaptureRecord& record);
    // The next pcapng block checked and whole in the buffer: type and total length.
    Result PeekBlock(std::uint32_t& type, std::uint32_t& length);
    Result ReadSectionHeader(const unsigned char* block, std::uint32_t length);
    Result ReadInterface(const unsigned char* block, std::uint32_t length);
    Result NextPcapng(CaptureRecord& record);
    // A failure at the stream's state: cut short, damaged compression, read error or interruption.
    Result StreamStopped(const char* what, std::size_t needed);
    Result Damaged(std::string reason);
    std::uint16_t U16(const unsigned char* p) const;
    std::uint32_t U32(const unsigned char* p) const;
    std::timespec PcapngTime(const Interface& interface, std::uint64_t stamp) const;

    CaptureByteStream& m_bytes;
    std::string m_error;
    std::size_t m_pending = 0;  // bytes of the record handed out last, consumed by the next call
    bool m_pcapng = false;
    bool m_headerRead = false;
    bool m_swapped = false;     // the file's (or section's) byte order is not this machine's
    // pcap
    std::size_t m_recordHeader = 16;  // 24 in the modified format
    bool m_nanoseconds = false;
    bool m_maybeSwappedLengths = false;  // versions before 2.3 may hold the two lengths swapped
    std::uint32_t m_snapLimit = 0;
    // pcapng
    std::vector<Interface> m_interfaces;  // of the current section
    std::vector<int> m_linkTypes;
};
