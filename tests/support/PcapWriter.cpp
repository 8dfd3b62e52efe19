// Writes the classic pcap format (microsecond magic) and a minimal pcapng section in host byte order.
#include "tests/support/PcapWriter.h"

#include <algorithm>
#include <stdexcept>

#include "tests/support/TempDir.h"

namespace {

// Collects records in memory and serialises them on demand: Add stores frames in call order, Bytes
// lays out the whole file in the chosen format, and Write saves those bytes, optionally without
// their tail. Bytes changes no state, so more records can be added after it and it can be called
// again. Integers are copied as they lie in memory, and readers learn the byte order from the
// magic number at the start.
constexpr std::uint32_t kSnapLength = 262144;

void Put32(std::string& out, std::uint32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), 4);
}

void Put16(std::string& out, std::uint16_t value)
{
    out.append(reinterpret_cast<const char*>(&value), 2);
}

// Pads by the string's own length, so it must be given a block built on its own and not the whole
// file.
void PadTo4(std::string& out)
{
    while (out.size() % 4 != 0)
        out.push_back('\0');
}

}  // namespace

PcapWriter::PcapWriter(std::uint32_t linkType, Format format) : m_linkType(linkType), m_format(format) {}

void PcapWriter::Add(const std::string& frame, std::uint64_t seconds, std::uint32_t microseconds,
                     std::uint32_t originalLength)
{
    // The original length is never below the captured one: a 60-byte frame with the default 0
    // records 60, and with 1500 it records 1500, a packet cut short.
    const auto captured = static_cast<std::uint32_t>(frame.size());
    m_records.push_back({frame, seconds, microseconds, std::max(originalLength, captured)});
}

std::string PcapWriter::Bytes() const
{
    std::string out;
    if (m_format == Format::Pcap) {
        Put32(out, 0xa1b2c3d4);
        Put16(out, 2);
        Put16(out, 4);
        Put32(out, 0);  // time zone
        Put32(out, 0);  // accuracy
        Put32(out, kSnapLength);
        Put32(out, m_linkType);
        for (const Record& record : m_records) {
            Put32(out, static_cast<std::uint32_t>(record.seconds));
            Put32(out, record.microseconds);
            Put32(out, static_cast<std::uint32_t>(record.frame.size()));
            Put32(out, record.originalLength);
            out += record.frame;
        }
        return out;
    }
    // Section header block, one interface, then one enhanced packet block per record.
    Put32(out, 0x0A0D0D0A);
    // A block's length counts its type and both length fields: 4+4+4+2+2+8+4 = 28 here, and
    // 4+4+2+2+4+4 = 20 for the interface block.
    Put32(out, 28);
    Put32(out, 0x1A2B3C4D);
    Put16(out, 1);
    Put16(out, 0);
    // All ones in the 64-bit section length means that the length is not specified.
    Put32(out, 0xFFFFFFFF);
    Put32(out, 0xFFFFFFFF);
    Put32(out, 28);
    Put32(out, 1);
    Put32(out, 20);
    Put16(out, static_cast<std::uint16_t>(m_linkType));
    Put16(out, 0);
    Put32(out, kSnapLength);
    Put32(out, 20);
    for (const Record& record : m_records) {
        std::string block;
        // The interface block carries no options, so the default microsecond resolution holds.
        // Second 5000 and microsecond 7 give 5000000007, stored as high half 1 and low half
        // 705032711.
        const std::uint64_t stamp = record.seconds * 1000000u + record.microseconds;
        Put32(block, 0);  // interface
        Put32(block, static_cast<std::uint32_t>(stamp >> 32));
        Put32(block, static_cast<std::uint32_t>(stamp));
        Put32(block, static_cast<std::uint32_t>(record.frame.size()));
        Put32(block, record.originalLength);
        block += record.frame;
        PadTo4(block);
        // The 12 bytes are the type and the two lengths. A 61-byte frame makes 20+61 = 81 bytes,
        // padded to 84, so total is 96, while the captured length above stays 61.
        const auto total = static_cast<std::uint32_t>(block.size() + 12);
        Put32(out, 6);
        Put32(out, total);
        out += block;
        Put32(out, total);
    }
    return out;
}

void PcapWriter::Write(const std::filesystem::path& path, std::size_t cutBytes) const
{
    std::string bytes = Bytes();
    // Checked first because the unsigned subtraction below would wrap around; cutting exactly the
    // full size gives an empty file.
    if (cutBytes > bytes.size())
        throw std::invalid_argument("cannot cut more bytes than the file has");
    bytes.resize(bytes.size() - cutBytes);
    WriteFileBytes(path, bytes);
}
