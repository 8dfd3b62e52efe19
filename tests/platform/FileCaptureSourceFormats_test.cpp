// Capture file formats read by the own reader: mixed-interface pcapng, its times, damaged blocks, gzip and zstd.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <zlib.h>

#include "platform/FileCaptureSource.h"
#include "tests/support/CaptureFileRead.h"
#include "tests/support/Compress.h"
#include "tests/support/Datagrams.h"
#include "tests/support/PcapWriter.h"
#include "tests/support/TempDir.h"

namespace {

// pcapng blocks built field by field, in either byte order.
class Pcapng {
public:
    explicit Pcapng(bool bigEndian = false) : m_big(bigEndian) {}
    std::string U16(std::uint16_t v) const
    {
        return m_big ? std::string{char(v >> 8), char(v)} : std::string{char(v), char(v >> 8)};
    }
    std::string U32(std::uint32_t v) const
    {
        return m_big ? U16(std::uint16_t(v >> 16)) + U16(std::uint16_t(v)) : U16(std::uint16_t(v)) + U16(std::uint16_t(v >> 16));
    }
    std::string U64(std::uint64_t v) const
    {
        return m_big ? U32(std::uint32_t(v >> 32)) + U32(std::uint32_t(v)) : U32(std::uint32_t(v)) + U32(std::uint32_t(v >> 32));
    }
    std::string Block(std::uint32_t type, std::string body) const
    {
        body.append((4 - body.size() % 4) % 4, '\0');
        const auto length = static_cast<std::uint32_t>(12 + body.size());
        return U32(type) + U32(length) + body + U32(length);
    }
    std::string Section() const { return Block(0x0A0D0D0A, U32(0x1A2B3C4D) + U16(1) + U16(0) + U64(~0ull)); }
    std::string Option(std::uint16_t code, std::string value) const
    {
        const std::size_t size = value.size();
        value.append((4 - size % 4) % 4, '\0');
        return U16(code) + U16(std::uint16_t(size)) + value;
    }
    std::string Interface(std::uint16_t linkType, const std::string& options = "") const
    {
        return Block(1, U16(linkType) + U16(0) + U32(0) + options + (options.empty() ? "" : U32(0)));
    }
    std::string Packet(std::uint32_t interface, std::uint64_t stamp, const std::string& frame) const
    {
        return Block(6, U32(interface) + U32(std::uint32_t(stamp >> 32)) + U32(std::uint32_t(stamp)) +
                            U32(std::uint32_t(frame.size())) + U32(std::uint32_t(frame.size())) + frame);
    }

private:
    bool m_big;
};

using Read = CaptureFileRead;

Read ReadPath(const std::string& path)
{
    return ReadCaptureFile(path);
}

Read ReadBytes(const TempDir& dir, const std::string& bytes)
{
    WriteFileBytes(dir / "capture", bytes);
    return ReadPath((dir / "capture").string());
}

const std::string kUdp = MakeIpv4(17, "10.9.0.1", "10.9.0.2", 40);
const std::string kIcmp = MakeIpv4(1, "10.9.0.3", "10.9.0.4", 28);

}  // namespace

// Each record takes its own interface's link type, time resolution and offset; interface numbers
// start again in a new section, which may change the byte order.
TEST(FileCaptureSourceFormats, PcapngInterfacesOfDifferentLinkTypesTimesAndSections)
{
    const Pcapng le;
    const Pcapng be(true);
    const std::string nanoseconds = le.Option(9, "\x09");
    const std::string binaryWithOffset = le.Option(9, "\x83") + le.Option(14, le.U64(1000000000));
    const std::string file = le.Section() + le.Interface(1) + le.Interface(101, nanoseconds) + le.Interface(147) +
                             le.Interface(101, binaryWithOffset) +
                             le.Packet(0, 1700000000ull * 1000000 + 250000, MakeEthernet(kUdp, 0x0800)) +
                             le.Packet(1, 1700000001ull * 1000000000 + 5, kIcmp) +
                             le.Packet(2, 0, kUdp) +         // USER0: not read, passed over
                             le.Packet(3, 8 * 20 + 1, kUdp) +  // 20 s and one eighth past the offset
                             be.Section() + be.Interface(113) +
                             be.Packet(0, 1700000002ull * 1000000, MakeSll(kIcmp, 0x0800));
    TempDir dir;
    const Read read = ReadBytes(dir, file);
    ASSERT_EQ(read.openError, "");
    EXPECT_EQ(read.last.status, ReceiveResult::Status::End) << read.last.message;
    ASSERT_EQ(read.datagrams.size(), 4u);
    EXPECT_EQ(read.datagrams[0], kUdp);
    EXPECT_EQ(read.datagrams[1], kIcmp);
    EXPECT_EQ(read.datagrams[2], kUdp);
    EXPECT_EQ(read.datagrams[3], kIcmp);
    EXPECT_EQ(read.times[0].tv_sec, 1700000000);
    EXPECT_EQ(read.times[0].tv_nsec, 250000000);
    EXPECT_EQ(read.times[1].tv_sec, 1700000001);
    EXPECT_EQ(read.times[1].tv_nsec, 5);
    EXPECT_EQ(read.times[2].tv_sec, 1000000020);
    EXPECT_EQ(read.times[2].tv_nsec, 125000000);
    EXPECT_EQ(read.times[3].tv_sec, 1700000002);

    // A file none of whose interfaces is of a link type that is read is refused by name.
    const Read refused = ReadBytes(dir, le.Section() + le.Interface(189) + le.Interface(195) + le.Packet(0, 0, kUdp));
    EXPECT_EQ(refused.openError, "capture file " + (dir / "capture").string() + ": link type USB_LINUX is not read");
}

// Damage found in a block ends the reading after the records before it, with a reason naming the
// block; nothing past the block is read.
TEST(FileCaptureSourceFormats, DamagedPcapngEndsAfterTheRecordsBeforeTheDamage)
{
    const Pcapng le;
    const std::string good = le.Section() + le.Interface(101) + le.Packet(0, 1, kUdp);
    const std::string after = le.Packet(0, 2, kIcmp);
    const std::string packet = le.Packet(0, 3, kIcmp);
    std::string pastItsBlock = packet;
    std::memcpy(pastItsBlock.data() + 20, le.U32(200).data(), 4);  // captured length 200 in a 76-byte block
    std::string unknownInterface = packet;
    std::memcpy(unknownInterface.data() + 8, le.U32(5).data(), 4);
    const struct {
        const char* name;
        std::string damage;
        std::string reason;
        bool last = false;  // the damage ends the file
    } cases[] = {
        {"length 0", le.U32(6) + le.U32(0) + std::string(24, '\0'), "the enhanced packet block at byte 120 has a length of 0"},
        {"below the fixed part", le.U32(6) + le.U32(28) + std::string(20, '\0'),
         "has a length of 28, less than the 32 bytes of its fixed part"},
        {"interface block below its fixed part", le.U32(1) + le.U32(16) + std::string(8, '\0'),
         "the interface description block at byte 120 has a length of 16, less than the 20 bytes"},
        {"not a multiple of 4", le.U32(6) + le.U32(34) + std::string(28, '\0'), "not a multiple of 4"},
        {"past the end of the file", packet.substr(0, 40),
         "truncated: the file ends 40 bytes into the 60-byte enhanced packet block at byte 120", true},
        {"over 16 MiB", le.U32(6) + le.U32(1u << 30) + std::string(24, '\0'), "more than the 16777216 bytes"},
        {"captured length past the block", pastItsBlock, "holds a record of 200 bytes, past the block's end"},
        {"unknown interface", unknownInterface, "names interface 5, which its section does not describe"},
        {"option past its block", le.Interface(101, le.U16(9) + le.U16(40) + "\x06"), "runs past the block"},
        {"section without byte-order magic", le.U32(0x0A0D0D0A) + le.U32(28) + le.U32(0x12345678) + std::string(16, '\0'),
         "has no byte-order magic"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ReadBytes(dir, good + c.damage + (c.last ? "" : after));
        ASSERT_EQ(read.openError, "");
        ASSERT_EQ(read.datagrams.size(), 1u);
        EXPECT_EQ(read.datagrams[0], kUdp);
        EXPECT_EQ(read.last.status, ReceiveResult::Status::Error);
        EXPECT_NE(read.last.message.find(c.reason), std::string::npos) << read.last.message;
        EXPECT_EQ(read.last.message.rfind("cannot read capture file ", 0), 0u) << read.last.message;
    }
}

// gzip and zstd files are read by their content whatever their name, also concatenated gzip
// members; cut or damaged compressed data ends the reading after the whole records before it.
TEST(FileCaptureSourceFormats, CompressedFilesAreReadByContent)
{
    PcapWriter pcap(101);
    PcapWriter pcapng(101, PcapWriter::Format::PcapNg);
    for (PcapWriter* writer : {&pcap, &pcapng}) {
        writer->Add(kUdp, 1700000000);
        writer->Add(kIcmp, 1700000001);
    }
    TempDir dir;
    for (const std::string& plain : {pcap.Bytes(), pcapng.Bytes()}) {
        for (const std::string& packed : {GzipBytes(plain), ZstdBytes(plain)}) {
            SCOPED_TRACE(std::to_string(plain.size()) + " bytes, " + (packed[0] == '\x1f' ? "gzip" : "zstd"));
            WriteFileBytes(dir / "capture.pcap", packed);  // the name says nothing of the compression
            FileCaptureOpenResult opened = FileCaptureSource::Open((dir / "capture.pcap").string());
            ASSERT_TRUE(opened.source) << opened.error;
            std::vector<unsigned char> buffer(65535);
            std::vector<std::string> datagrams;
            for (ReceiveResult r; (r = opened.source->Receive(buffer.data(), buffer.size())).status ==
                                  ReceiveResult::Status::Datagram;)
                datagrams.emplace_back(reinterpret_cast<const char*>(buffer.data()), r.bytes);
            EXPECT_EQ(datagrams, (std::vector<std::string>{kUdp, kIcmp}));
            // The compressed bytes read, against the file's size: a replay's progress.
            EXPECT_EQ(opened.source->BytesRead(), packed.size());
            EXPECT_EQ(opened.source->FileBytes(), packed.size());

            // Small files are one compressed block: the cut is found while the header is read.
            const Read cut = ReadBytes(dir, packed.substr(0, packed.size() - 6));
            const std::string reason = cut.openError.empty() ? cut.last.message : cut.openError;
            EXPECT_NE(reason.find("compressed data is cut short"), std::string::npos) << reason;
        }
    }
    const Read twoMembers = ReadBytes(dir, GzipBytes(pcap.Bytes().substr(0, 30)) + GzipBytes(pcap.Bytes().substr(30)));
    EXPECT_EQ(twoMembers.datagrams, (std::vector<std::string>{kUdp, kIcmp})) << twoMembers.last.message;
    std::string damaged = GzipBytes(pcap.Bytes());
    damaged[2] = 7;  // a compression method that is not deflate
    const Read broken = ReadBytes(dir, damaged);
    const std::string reason = broken.openError.empty() ? broken.last.message : broken.openError;
    EXPECT_TRUE(broken.datagrams.empty());
    EXPECT_EQ(reason.rfind("cannot read capture file " + (dir / "capture").string() + ": gzip: ", 0), 0u) << reason;
}

// A compressed stream hands out each record as soon as the compressed bytes that hold it have
// arrived, as a plain stream does.
TEST(FileCaptureSourceFormats, AGzipStreamListsEachRecordAsItArrives)
{
    PcapWriter writer(101);
    writer.Add(kUdp, 1700000000);
    const std::string first = writer.Bytes();
    writer.Add(kIcmp, 1700000001);
    const std::string second = writer.Bytes().substr(first.size());

    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    z_stream z{};
    ASSERT_EQ(::deflateInit2(&z, 6, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // Compresses a piece and flushes it, as `gzip` behind `tcpdump -U` would not, but a streaming compressor does.
    auto send = [&](const std::string& piece, int flush) {
        std::string out(1024, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = static_cast<uInt>(piece.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        ::deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        ASSERT_EQ(::write(fds[1], out.data(), out.size()), static_cast<ssize_t>(out.size()));
    };
    FileCaptureOpenResult opened = FileCaptureSource::Open("/proc/self/fd/" + std::to_string(fds[0]));
    ASSERT_TRUE(opened.source) << opened.error;
    std::vector<unsigned char> buffer(65535);
    send(first, Z_SYNC_FLUSH);
    ReceiveResult r = opened.source->Receive(buffer.data(), buffer.size());
    ASSERT_EQ(r.status, ReceiveResult::Status::Datagram) << r.message;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), r.bytes), kUdp);
    EXPECT_TRUE(opened.source->WouldWait());
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send(second, Z_FINISH);
        ::close(fds[1]);
    });
    r = opened.source->Receive(buffer.data(), buffer.size());
    later.join();
    ::deflateEnd(&z);
    ASSERT_EQ(r.status, ReceiveResult::Status::Datagram) << r.message;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), r.bytes), kIcmp);
    EXPECT_EQ(opened.source->Receive(buffer.data(), buffer.size()).status, ReceiveResult::Status::End);
    ::close(fds[0]);
}
