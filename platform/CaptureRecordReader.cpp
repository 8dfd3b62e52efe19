// CaptureRecordReader: the pcap and pcapng formats, every length checked against what holds it.
#include "platform/CaptureRecordReader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Decodes capture files record by record out of a buffered byte stream, without copying packet
// data. ReadHeader comes first: it tells the format by the magic number and sets the byte order,
// record layout and link types that later reads depend on. Next then goes to the pcap or the
// pcapng path, each of which makes a whole record available before pointing into it. The bytes of
// a record are consumed only by the following call, which keeps the pointer valid in between.
// Failures leave their text in m_error.
constexpr std::uint32_t kPcapMicro = 0xA1B2C3D4;
constexpr std::uint32_t kPcapNano = 0xA1B23C4D;
constexpr std::uint32_t kPcapModified = 0xA1B2CD34;  // Alexey Kuznetzov's: 8 more bytes per record
constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr std::uint32_t kInterfaceBlock = 1;
constexpr std::uint32_t kObsoletePacketBlock = 2;
constexpr std::uint32_t kSimplePacketBlock = 3;
constexpr std::uint32_t kEnhancedPacketBlock = 6;
// A record holds at most this many bytes, as libpcap allows; a block at most 16 MiB.
constexpr std::uint32_t kMaxRecordBytes = 262144;
constexpr std::uint32_t kMaxBlockBytes = 16u << 20;
constexpr std::uint32_t kBlockFrame = 12;  // type, length before and length after the body

// Reads in this machine's order, for magic numbers that are compared before the file's order is
// known. memcpy is used because p may have any alignment.
std::uint32_t Native32(const unsigned char* p)
{
    std::uint32_t value = 0;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The link type a file stores, as pcap_datalink reports it: the few LINKTYPE_ values that differ
// from this system's DLT_ values are mapped, as libpcap does.
int DltOf(std::uint32_t linkType)
{
    switch (linkType) {
    case 100:
        return 11;  // ATM_RFC1483
    case 101:
        return 12;  // RAW
    case 102:
        return 15;  // SLIP_BSDOS
    case 103:
        return 16;  // PPP_BSDOS
    case 106:
        return 19;  // ATM_CLIP
    // Other values pass unchanged, so 1 stays 1.
    default:
        return static_cast<int>(linkType);
    }
}

// Used for error texts only; a type without a name here is still a legal block.
const char* BlockName(std::uint32_t type)
{
    switch (type) {
    case kSectionHeader:
        return "section header block";
    case kInterfaceBlock:
        return "interface description block";
    case kObsoletePacketBlock:
        return "packet block";
    case kSimplePacketBlock:
        return "simple packet block";
    case kEnhancedPacketBlock:
        return "enhanced packet block";
    default:
        return "block";
    }
}

// The bytes of a block's body before its variable part.
std::uint32_t FixedPart(std::uint32_t type)
{
    switch (type) {
    case kSectionHeader:
        return 16;  // byte-order magic, version, section length
    case kInterfaceBlock:
        return 8;   // link type, reserved, snapshot length
    case kObsoletePacketBlock:
    case kEnhancedPacketBlock:
        return 20;  // interface, (drops,) time, captured and original length
    case kSimplePacketBlock:
        return 4;   // original length
    // For other types only the 12 bytes around the body are required.
    default:
        return 0;
    }
}

}  // namespace

// The result depends on m_swapped, so the byte order must be settled before the first call.
std::uint16_t CaptureRecordReader::U16(const unsigned char* p) const
{
    std::uint16_t value = 0;
    std::memcpy(&value, p, sizeof value);
    return m_swapped ? __builtin_bswap16(value) : value;
}

std::uint32_t CaptureRecordReader::U32(const unsigned char* p) const
{
    const std::uint32_t value = Native32(p);
    return m_swapped ? __builtin_bswap32(value) : value;
}

// Returns Failed so that a caller can record the reason and leave in one statement.
CaptureRecordReader::Result CaptureRecordReader::Damaged(std::string reason)
{
    m_error = std::move(reason);
    return Result::Failed;
}

// Called after Ensure has failed, to tell an interruption, a stream error and a plain end of file
// apart. needed is the size asked for from the current offset: with 10 bytes left of a 16-byte
// record header, the text says the file ends 10 bytes into it.
CaptureRecordReader::Result CaptureRecordReader::StreamStopped(const char* what, std::size_t needed)
{
    switch (m_bytes.GetState()) {
    case CaptureByteStream::State::Interrupted:
        return Result::Interrupted;
    case CaptureByteStream::State::Failed:
        m_error = m_bytes.Error();
        return Result::Failed;
    default:
        return Damaged("truncated: the file ends " + std::to_string(m_bytes.Available()) + " bytes into the " +
                       std::to_string(needed) + "-byte " + what + " at byte " + std::to_string(m_bytes.Offset()));
    }
}

CaptureRecordReader::Result CaptureRecordReader::ReadHeader()
{
    if (!m_bytes.Ensure(4)) {
        if (m_bytes.GetState() == CaptureByteStream::State::End && m_bytes.Available() == 0)
            return Damaged("the file is empty");
        if (m_bytes.GetState() == CaptureByteStream::State::End)
            return Damaged("unknown file format");
        return StreamStopped("file header", 4);
    }
    const std::uint32_t magic = Native32(m_bytes.Data());
    Result result = Result::Ready;
    // The bytes of this block type are 0A 0D 0D 0A, the same read from either end, so the test
    // works before the byte order is known.
    if (magic == kSectionHeader) {
        m_pcapng = true;
        // The section header and the interfaces described before the first packet, so that the
        // file's link types are known before any record is handed out.
        for (bool first = true;; first = false) {
            std::uint32_t type = 0, length = 0;
            result = PeekBlock(type, length);
            // A file that ends cleanly after its section header and interfaces is valid; it just
            // has no records.
            if (result == Result::End) {
                result = Result::Ready;
                break;
            }
            if (result != Result::Ready)
                break;
            // A second section is left unconsumed for Next. Reading it here would clear the
            // interfaces of the first.
            if (type == kSectionHeader && !first)
                break;
            if (type == kSectionHeader)
                result = ReadSectionHeader(m_bytes.Data(), length);
            else if (type == kInterfaceBlock)
                result = ReadInterface(m_bytes.Data(), length);
            else if (type == kEnhancedPacketBlock || type == kSimplePacketBlock || type == kObsoletePacketBlock)
                break;
            // A packet block leaves the loop before this point and is not consumed either, so Next
            // finds it again as its first record.
            if (result != Result::Ready)
                break;
            // Consumed only after parsing, since the block was read in place from the stream's
            // buffer.
            m_bytes.Consume(length);
        }
    } else {
        result = ReadPcapHeader();
    }
    m_headerRead = result == Result::Ready;
    return result;
}

CaptureRecordReader::Result CaptureRecordReader::ReadPcapHeader()
{
    const std::uint32_t magic = Native32(m_bytes.Data());
    // The magic also gives the byte order: if it equals a known value with its bytes reversed, as
    // 0xD4C3B2A1 does for kPcapMicro, the 16-bit and 32-bit fields that follow are swapped on
    // reading.
    for (const std::uint32_t known : {kPcapMicro, kPcapNano, kPcapModified}) {
        if (magic == known || magic == __builtin_bswap32(known)) {
            m_swapped = magic != known;
            m_nanoseconds = known == kPcapNano;
            m_recordHeader = known == kPcapModified ? 24 : 16;
        }
    }
    if (!m_swapped && magic != kPcapMicro && magic != kPcapNano && magic != kPcapModified)
        return Damaged("unknown file format");
    // Asked for only after the magic is recognised, so a short file of another kind is reported as
    // unknown and not as truncated.
    if (!m_bytes.Ensure(24))
        return StreamStopped("file header", 24);
    const unsigned char* header = m_bytes.Data();
    const std::uint16_t major = U16(header + 4);
    const std::uint16_t minor = U16(header + 6);
    if (major != 2)
        return Damaged("pcap version " + std::to_string(major) + "." + std::to_string(minor) + " is not read");
    // Files before version 2.3 hold the captured and the original length the other way round;
    // in 2.3 some writers did, so a captured length above the original one is taken as swapped.
    m_maybeSwappedLengths = minor <= 3;
    const std::uint32_t snapLength = U32(header + 16);
    // A snapshot length of 0 or above the record limit does not restrict anything further: both
    // become 262144.
    m_snapLimit = snapLength == 0 || snapLength > kMaxRecordBytes ? kMaxRecordBytes : snapLength;
    m_linkTypes = {DltOf(U32(header + 20) & 0x03FFFFFF)};  // the upper bits tell FCS lengths
    m_bytes.Consume(24);
    return Result::Ready;
}

CaptureRecordReader::Result CaptureRecordReader::Next(CaptureRecord& record)
{
    // Releases the previous record, whose data pointer ends its life here. The exchange sets the
    // count to 0, so if this call fails, a further call does not consume the same bytes twice.
    m_bytes.Consume(std::exchange(m_pending, 0));
    return m_pcapng ? NextPcapng(record) : NextPcap(record);
}

CaptureRecordReader::Result CaptureRecordReader::NextPcap(CaptureRecord& record)
{
    if (!m_bytes.Ensure(m_recordHeader)) {
        // Only an end exactly between two records is a normal end; a few stray bytes count as a
        // truncated header.
        if (m_bytes.GetState() == CaptureByteStream::State::End && m_bytes.Available() == 0)
            return Result::End;
        return StreamStopped("record header", m_recordHeader);
    }
    const unsigned char* header = m_bytes.Data();
    const std::uint32_t seconds = U32(header);
    const std::uint32_t fraction = U32(header + 4);
    std::uint32_t captured = U32(header + 8);
    std::uint32_t original = U32(header + 12);
    // With minor version 3, a captured length of 1514 and an original one of 60 are read as 60
    // captured of 1514.
    if (m_maybeSwappedLengths && captured > original)
        std::swap(captured, original);
    // Checked before Ensure, so a damaged length cannot make the stream gather gigabytes.
    if (captured > kMaxRecordBytes)
        return Damaged("the record at byte " + std::to_string(m_bytes.Offset()) + " holds " + std::to_string(captured) +
                       " bytes, more than the " + std::to_string(kMaxRecordBytes) + " a record may hold");
    // Counts the bytes stored in the file, not those handed out. With a snapshot length of 96 and
    // 128 bytes stored, the caller sees 96 but 16 + 128 = 144 are consumed; otherwise the next
    // header would be read from the middle of this record.
    const std::size_t whole = m_recordHeader + captured;
    if (!m_bytes.Ensure(whole))
        return StreamStopped("record", whole);
    record.linkType = m_linkTypes.front();
    record.data = m_bytes.Data() + m_recordHeader;
    // A record longer than the file's snapshot length is cut to it, as libpcap does.
    record.captured = std::min(captured, m_snapLimit);
    record.original = original;
    // A sub-second field out of range never moves the second: it is taken as 0.
    const std::uint32_t perSecond = m_nanoseconds ? 1000000000u : 1000000u;
    record.when.tv_sec = static_cast<std::time_t>(seconds);
    // A microsecond fraction of 250000 becomes 250000000 ns; one of 1000000 or more becomes 0.
    record.when.tv_nsec = fraction < perSecond ? static_cast<long>(fraction) * (m_nanoseconds ? 1 : 1000) : 0;
    m_pending = whole;
    return Result::Record;
}

// Checks the block at the current offset without consuming it, so peeking again gives the same
// block. On Ready the whole block is buffered and its body holds at least the fixed part of its
// type; the callers index and subtract on the strength of that.
CaptureRecordReader::Result CaptureRecordReader::PeekBlock(std::uint32_t& type, std::uint32_t& length)
{
    if (!m_bytes.Ensure(8)) {
        if (m_bytes.GetState() == CaptureByteStream::State::End && m_bytes.Available() == 0)
            return Result::End;
        return StreamStopped("block header", 8);
    }
    // The texts of a damage are made only when there is one: this runs for every record.
    auto at = [this] { return std::to_string(m_bytes.Offset()); };
    // Comes before type and length are decoded, because a new section may change the byte order
    // and its own length is already written in the new one.
    if (Native32(m_bytes.Data()) == kSectionHeader) {
        // A section names its own byte order, after its length.
        if (!m_bytes.Ensure(12))
            return StreamStopped("section header block", 12);
        // Read natively, since m_swapped still describes the section before.
        const std::uint32_t magic = Native32(m_bytes.Data() + 8);
        if (magic != kByteOrderMagic && magic != __builtin_bswap32(kByteOrderMagic))
            return Damaged("the section header block at byte " + at() + " has no byte-order magic");
        m_swapped = magic != kByteOrderMagic;
    }
    const unsigned char* block = m_bytes.Data();
    type = U32(block);
    length = U32(block + 4);
    auto named = [&] { return "the " + std::string(BlockName(type)) + " at byte " + at() + " has a length of "; };
    if (length == 0)
        return Damaged(named() + "0");
    // An enhanced packet block needs 12 + 20 = 32 bytes. This keeps length - kBlockFrame and the
    // later subtraction of the fixed part from wrapping below zero.
    if (length < kBlockFrame + FixedPart(type))
        return Damaged(named() + std::to_string(length) + ", less than the " +
                       std::to_string(kBlockFrame + FixedPart(type)) + " bytes of its fixed part");
    if (length % 4 != 0)
        return Damaged(named() + std::to_string(length) + ", not a multiple of 4");
    // The limit is applied before Ensure asks the stream for the whole block.
    if (length > kMaxBlockBytes)
        return Damaged(named() + std::to_string(length) + ", more than the " + std::to_string(kMaxBlockBytes) +
                       " bytes a block may hold");
    if (!m_bytes.Ensure(length))
        return StreamStopped(BlockName(type), length);
    return Result::Ready;
}

// Only the version is checked. The section length is not used: a section simply lasts until the
// next section header.
CaptureRecordReader::Result CaptureRecordReader::ReadSectionHeader(const unsigned char* block, std::uint32_t)
{
    const std::uint16_t major = U16(block + 12);
    const std::uint16_t minor = U16(block + 14);
    if (major != 1)
        return Damaged("pcapng version " + std::to_string(major) + "." + std::to_string(minor) + " is not read");
    // m_linkTypes is not cleared with them, so it goes on listing the link types of earlier
    // sections.
    m_interfaces.clear();  // interface numbers count within their section
    return Result::Ready;
}

// Appends one interface; its position in m_interfaces is the number by which packet blocks refer
// to it, so the order of the blocks must be kept.
CaptureRecordReader::Result CaptureRecordReader::ReadInterface(const unsigned char* block, std::uint32_t length)
{
    const unsigned char* body = block + 8;
    const std::size_t bodyLength = length - kBlockFrame;
    Interface interface;
    interface.linkType = DltOf(U16(body));
    interface.snapLength = U32(body + 4);
    // Options start after the 8 fixed bytes, each with a 2-byte code and a 2-byte size. The list
    // may also end with the body, without an end marker.
    for (std::size_t at = 8; at + 4 <= bodyLength;) {
        const std::uint16_t code = U16(body + at);
        const std::uint16_t size = U16(body + at + 2);
        at += 4;
        if (code == 0)
            break;  // opt_endofopt
        // The loop condition leaves at no greater than bodyLength here, so the difference cannot
        // wrap.
        if (size > bodyLength - at)
            return Damaged("an option of the interface description block at byte " + std::to_string(m_bytes.Offset()) +
                           " runs past the block");
        const unsigned char* value = body + at;
        if (code == 9 && size >= 1) {  // if_tsresol: 10^-n seconds, or 2^-n with the top bit set
            const bool binary = (value[0] & 0x80) != 0;
            const unsigned exponent = value[0] & 0x7Fu;
            // 10^19 and 2^63 are the largest powers that fit in 64 unsigned bits. A value byte of
            // 9 gives 10^9 units per second, 0x89 gives 2^9 = 512.
            if (exponent > (binary ? 63u : 19u))
                return Damaged("the interface description block at byte " + std::to_string(m_bytes.Offset()) +
                               " has a time resolution finer than 64 bits hold");
            interface.perSecond = 1;
            for (unsigned i = 0; i < exponent; ++i)
                interface.perSecond *= binary ? 2 : 10;
        } else if (code == 14 && size >= 8) {  // if_tsoffset: seconds added to every time
            // Eight bytes wide, so it is swapped here rather than through U32; the cast to signed
            // lets the offset be negative.
            std::uint64_t offset = 0;
            std::memcpy(&offset, value, sizeof offset);
            interface.offsetSeconds = static_cast<std::int64_t>(m_swapped ? __builtin_bswap64(offset) : offset);
        }
        // Values are padded to 4 bytes: a size of 1 moves on by 4, a size of 8 by 8. The body
        // length is a multiple of 4 too, so the padding cannot pass its end.
        at += (static_cast<std::size_t>(size) + 3) & ~std::size_t{3};
    }
    m_interfaces.push_back(interface);
    m_linkTypes.push_back(interface.linkType);
    return Result::Ready;
}

// Splits the stamp into whole seconds and a rest scaled to nanoseconds. At 1000000 units per
// second, a stamp of 1500000 gives 1 s and 500000 * 10^9 / 10^6 = 500000000 ns.
std::timespec CaptureRecordReader::PcapngTime(const Interface& interface, std::uint64_t stamp) const
{
    const std::uint64_t perSecond = interface.perSecond;
    const std::uint64_t seconds = stamp / perSecond;
    __extension__ typedef unsigned __int128 Wide;  // the fraction times 10^9 may pass 64 bits
    const Wide fraction = stamp % perSecond;
    std::timespec when{};
    // The sum is made in unsigned arithmetic, where a negative offset wraps round to the right
    // result without signed overflow.
    when.tv_sec = static_cast<std::time_t>(seconds + static_cast<std::uint64_t>(interface.offsetSeconds));
    when.tv_nsec = static_cast<long>(fraction * 1000000000u / perSecond);
    return when;
}

// Walks over blocks until one holds a record. Section and interface blocks met on the way update
// the state, so link types and byte order can change between two records.
CaptureRecordReader::Result CaptureRecordReader::NextPcapng(CaptureRecord& record)
{
    for (;;) {
        std::uint32_t type = 0, length = 0;
        if (const Result result = PeekBlock(type, length); result != Result::Ready)
            return result;
        const unsigned char* block = m_bytes.Data();
        const unsigned char* body = block + 8;
        const std::size_t bodyLength = length - kBlockFrame;
        Result result = Result::Ready;
        // Stays 0 for a simple packet block, which names no interface and belongs to the first one
        // of its section.
        std::uint32_t interfaceId = 0;
        std::uint64_t stamp = 0;
        std::size_t captured = 0, original = 0, dataAt = 0;
        switch (type) {
        case kSectionHeader:
            result = ReadSectionHeader(block, length);
            break;
        case kInterfaceBlock:
            result = ReadInterface(block, length);
            break;
        case kEnhancedPacketBlock:
        case kObsoletePacketBlock:
            if (type == kEnhancedPacketBlock)
                interfaceId = U32(body);
            else
                interfaceId = U16(body);  // then a drop count
            // The time is stored as two 32-bit halves, the upper one first in either byte order:
            // halves 1 and 0 make 2^32 units.
            stamp = static_cast<std::uint64_t>(U32(body + 4)) << 32 | U32(body + 8);
            captured = U32(body + 12);
            original = U32(body + 16);
            dataAt = 20;
            // PeekBlock has ensured a body of at least 20 bytes, so the subtraction cannot wrap.
            if (captured > bodyLength - dataAt)
                return Damaged("the " + std::string(BlockName(type)) + " at byte " + std::to_string(m_bytes.Offset()) +
                               " holds a record of " + std::to_string(captured) + " bytes, past the block's end");
            break;
        case kSimplePacketBlock:
            // No time and no captured length: the record is what the block holds, up to its original length.
            original = U32(body);
            dataAt = 4;
            // With 60 bytes after the length field, an original length of 1500 gives 60 captured
            // bytes, and one of 58 gives 58, leaving out the padding.
            captured = std::min(original, bodyLength - dataAt);
            break;
        default:
            break;  // name resolution, statistics, custom and other blocks carry no records
        }
        if (result != Result::Ready)
            return result;
        if (type != kEnhancedPacketBlock && type != kObsoletePacketBlock && type != kSimplePacketBlock) {
            // The interface reference is not used past this point, and nothing handed out points
            // into this block, so it can be consumed at once.
            m_bytes.Consume(length);
            continue;
        }
        // Also catches a packet that comes before its section's first interface block, when the
        // list is still empty.
        if (interfaceId >= m_interfaces.size())
            return Damaged("the " + std::string(BlockName(type)) + " at byte " + std::to_string(m_bytes.Offset()) +
                           " names interface " + std::to_string(interfaceId) + ", which its section does not describe");
        const Interface& interface = m_interfaces[interfaceId];
        // Only the view is shortened; m_pending below still covers the whole block.
        if (interface.snapLength != 0)
            captured = std::min<std::size_t>(captured, interface.snapLength);
        record.linkType = interface.linkType;
        record.data = body + dataAt;
        record.captured = captured;
        record.original = original;
        // A simple packet block has no time, so its record carries zero seconds and nanoseconds.
        record.when = type == kSimplePacketBlock ? std::timespec{} : PcapngTime(interface, stamp);
        m_pending = length;
        return Result::Record;
    }
}

bool CaptureRecordReader::NextIsBuffered() const
{
    if (!m_headerRead)
        return false;
    // The record handed out last is still in the buffer and has to be skipped. With 100 bytes
    // available and 76 pending, 24 remain: enough for a 16-byte header and 8 captured bytes.
    const std::size_t available = m_bytes.Available() - m_pending;
    const unsigned char* next = m_bytes.Data() + m_pending;
    if (m_pcapng)
        return available >= 8 && available >= U32(next + 4);
    return available >= m_recordHeader && available >= m_recordHeader + U32(next + 8);
}
