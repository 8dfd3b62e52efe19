// PcapngFileWriter: builds the pcapng blocks of a raw IPv4 capture and appends them to the file.
#include "platform/PcapngFileWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

namespace {

// Assembles each block whole in memory, then hands it to a buffered stdio stream in one call.
// Create puts out the section header and then the interface description before a caller gets a
// writer, because a packet block refers to an interface described ahead of it. After that, Write
// adds one packet block per datagram. Errors from these steps are recorded through Fail and read
// back through Error. Close flushes, syncs and closes the stream, and the destructor calls it as
// well.
constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr std::uint32_t kInterfaceDescription = 1;
constexpr std::uint32_t kEnhancedPacket = 6;
constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr std::uint16_t kLinkTypeRaw = 101;
constexpr std::uint16_t kOptionEnd = 0;
constexpr std::uint16_t kShbUserApplication = 4;
constexpr std::uint16_t kIfTimeResolution = 9;
constexpr std::uint8_t kNanoseconds = 9;
constexpr std::uint32_t kSnapLength = 65535;

// Appends values in this machine's byte order and closes blocks with their length at both ends.
class BlockBuilder {
public:
    explicit BlockBuilder(std::uint32_t type)
    {
        U32(type);
        U32(0);  // the total length, filled in by Finish
    }
    void U16(std::uint16_t value) { Raw(&value, sizeof value); }
    void U32(std::uint32_t value) { Raw(&value, sizeof value); }
    void U64(std::uint64_t value) { Raw(&value, sizeof value); }
    void Raw(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    // Rounds the whole block up to a multiple of 4, as pcapng requires: 33 bytes become 36, and 36
    // stay 36. This aligns a field only because what precedes it is already aligned.
    void Pad() { m_bytes.resize((m_bytes.size() + 3) / 4 * 4, 0); }
    void Option(std::uint16_t code, const void* data, std::size_t size)
    {
        U16(code);
        // The stored size leaves out the padding: a 7-byte value is recorded as 7 but takes up 8
        // bytes.
        U16(static_cast<std::uint16_t>(size));
        Raw(data, size);
        Pad();
    }
    std::vector<unsigned char> Finish()
    {
        // The added 4 is the trailing copy of the length, not yet appended. The interface block
        // holds 28 bytes here, so both copies say 32.
        const auto total = static_cast<std::uint32_t>(m_bytes.size() + 4);
        std::memcpy(m_bytes.data() + 4, &total, sizeof total);
        U32(total);
        // Moves the bytes out, so a builder is finished once and not used again.
        return std::move(m_bytes);
    }

private:
    std::vector<unsigned char> m_bytes;
};

}  // namespace

std::vector<unsigned char> PcapngFileWriter::SectionHeaderBlock()
{
    BlockBuilder block(kSectionHeader);
    block.U32(kByteOrderMagic);
    block.U16(1);  // version 1.0
    block.U16(0);
    block.U64(std::numeric_limits<std::uint64_t>::max());  // section length not given
    constexpr std::string_view application = "Halvern";
    block.Option(kShbUserApplication, application.data(), application.size());
    block.U16(kOptionEnd);
    block.U16(0);
    return block.Finish();
}

std::vector<unsigned char> PcapngFileWriter::InterfaceDescriptionBlock()
{
    BlockBuilder block(kInterfaceDescription);
    block.U16(kLinkTypeRaw);
    block.U16(0);
    block.U32(kSnapLength);
    // Declares units of 10^-9 second; the stamps in EnhancedPacketBlock must keep to the same
    // unit.
    block.Option(kIfTimeResolution, &kNanoseconds, sizeof kNanoseconds);
    block.U16(kOptionEnd);
    block.U16(0);
    return block.Finish();
}

std::vector<unsigned char> PcapngFileWriter::EnhancedPacketBlock(const unsigned char* bytes, std::size_t length,
                                                                 const std::timespec& when)
{
    // Keeps the data within the snap length announced in the interface block.
    length = std::min<std::size_t>(length, kSnapLength);
    const std::uint64_t stamp = static_cast<std::uint64_t>(when.tv_sec) * 1000000000ull +
                                static_cast<std::uint64_t>(when.tv_nsec);
    BlockBuilder block(kEnhancedPacket);
    block.U32(0);  // the one interface
    // The 64-bit stamp goes out as two words, high one first whatever the byte order: 5 s is
    // 5000000000 ns, stored as 1 and 705032704.
    block.U32(static_cast<std::uint32_t>(stamp >> 32));
    block.U32(static_cast<std::uint32_t>(stamp & 0xFFFFFFFFu));
    block.U32(static_cast<std::uint32_t>(length));
    block.U32(static_cast<std::uint32_t>(length));
    block.Raw(bytes, length);
    // A 61-byte datagram is padded to 64, which makes the finished block 96 bytes long.
    block.Pad();
    return block.Finish();
}

std::unique_ptr<PcapngFileWriter> PcapngFileWriter::Create(int fd, const std::string& path, std::string& error)
{
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        error = "cannot write capture file " + path + ": " + std::system_category().message(errno);
        ::close(fd);
        return nullptr;
    }
    // From here the writer owns the stream, so the failure return below closes it through the
    // destructor.
    std::unique_ptr<PcapngFileWriter> writer(new PcapngFileWriter(file, path));
    writer->Put(SectionHeaderBlock());
    writer->Put(InterfaceDescriptionBlock());
    // Forces the two blocks out of the stdio buffer, so an unwritable file is reported now and not
    // at some later datagram.
    if (!writer->Flush()) {
        error = writer->Error();
        return nullptr;
    }
    return writer;
}

PcapngFileWriter::PcapngFileWriter(std::FILE* file, const std::string& path) : CaptureFileWriter(path), m_file(file) {}

PcapngFileWriter::~PcapngFileWriter()
{
    Close();
}

void PcapngFileWriter::Put(const std::vector<unsigned char>& block)
{
    if (m_file != nullptr && std::fwrite(block.data(), 1, block.size(), m_file) != block.size())
        Fail(errno != 0 ? errno : EIO);
}

void PcapngFileWriter::Write(const unsigned char* bytes, std::size_t length, const std::timespec& when)
{
    Put(EnhancedPacketBlock(bytes, length, when));
}

bool PcapngFileWriter::Flush()
{
    if (m_file != nullptr && std::fflush(m_file) != 0)
        Fail(errno);
    NoteFlushed();
    return Error().empty();
}

bool PcapngFileWriter::Close()
{
    if (m_file == nullptr)
        return Error().empty();
    // Must come before fsync, which covers only data that has already left the stdio buffer.
    Flush();
    // EINVAL and EROFS mean the descriptor does not support syncing, which is not counted as a
    // lost write.
    if (::fsync(::fileno(m_file)) != 0 && errno != EINVAL && errno != EROFS)
        Fail(errno);
    if (std::fclose(m_file) != 0)
        Fail(errno);
    // Makes a second Close, such as the destructor's, return early; fclose releases the stream
    // even when it fails.
    m_file = nullptr;
    return Error().empty();
}
