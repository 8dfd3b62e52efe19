// The capture file writers: pcap through libpcap's dump functions and our pcapng blocks, read back by libpcap, tcpdump and tshark.
#include <gtest/gtest.h>

#include <pcap/dlt.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>

#include "tests/support/CaptureFileRecords.h"
#include "platform/CaptureFileWriterFactory.h"
#include "tests/support/Datagrams.h"
#include "platform/FileCaptureSource.h"
#include "platform/PcapngFileWriter.h"
#include "tests/support/TempDir.h"

namespace {

// Writes a fixed set of raw IPv4 datagrams with known timestamps through the capture file writers
// and checks the files from outside. Fixture() builds equal records at each call, so
// WriteFixture() can write them and a test can rebuild them later as the expected values. The
// round trip is judged by libpcap, by the program's own FileCaptureSource, and by tcpdump and
// tshark run through Output(). The remaining tests look at the bytes of single pcapng blocks and
// at how failures to open, flush and close are reported.
struct Written {
    std::string bytes;
    std::timespec when;
};

// Datagrams of several sizes (padding to 4 bytes in pcapng), the smallest and the largest.
std::vector<Written> Fixture()
{
    // The sizes 28 and 20 need no padding, 41 pads to 44, and 65535 is the largest total length an
    // IPv4 header can state. Only the first time has digits below a microsecond, so it alone tells
    // the two formats' precision apart.
    return {{MakeIpv4(17, "10.5.0.1", "10.5.0.2", 28), {1071964800, 123456789}},
            {MakeIpv4(6, "10.5.0.3", "10.5.0.4", 41), {1071964801, 5000}},
            {MakeIpv4(47, "10.5.0.5", "10.5.0.6", 20), {1071964801, 999999000}},
            {MakeIpv4(1, "10.5.0.7", "10.5.0.8", 65535), {1071964802, 0}}};
}

// Returns void because ASSERT_TRUE needs that. A failed open leaves only this function, and the
// calling test goes on to its own checks.
void WriteFixture(const std::filesystem::path& path, CaptureFileFormat format)
{
    CaptureFileWriterOpenResult opened = CaptureFileWriterFactory::Open(path.string(), format);
    ASSERT_TRUE(opened.writer) << opened.error;
    for (const Written& w : Fixture())
        opened.writer->Write(reinterpret_cast<const unsigned char*>(w.bytes.data()), w.bytes.size(), w.when);
    // Buffered bytes may reach the file as late as the close, so its result counts before anything
    // is read back.
    EXPECT_TRUE(opened.writer->Close()) << opened.writer->Error();
}

// Standard output of a command, which must end with status 0.
std::string Output(const std::string& command)
{
    std::string out;
    // The command runs through the shell, which is why callers put the path in single quotes. If
    // no pipe can be made the result is empty, and the callers' content checks fail.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    std::array<char, 4096> chunk{};
    std::size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        out.append(chunk.data(), n);
    EXPECT_EQ(::pclose(pipe), 0) << command;
    return out;
}

}  // namespace

TEST(CaptureFileWriter, BothFormatsReadBackWithLibpcapByteForByteInOrderAndArePrivate)
{
    for (const CaptureFileFormat format : {CaptureFileFormat::Pcap, CaptureFileFormat::Pcapng}) {
        const bool ng = format == CaptureFileFormat::Pcapng;
        SCOPED_TRACE(ng ? "pcapng" : "pcap");
        TempDir dir;
        const auto path = dir / "out.cap";
        WriteFixture(path, format);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits. Captured traffic must be readable by its owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const CaptureFileRecords read = ReadCaptureFileRecords(path);
        ASSERT_TRUE(read.opened) << read.error;
        EXPECT_TRUE(read.error.empty()) << read.error;
        // DLT_RAW means a record starts at the IP header, so it can equal the datagram with
        // nothing stripped.
        EXPECT_EQ(read.linkType, DLT_RAW);
        const std::vector<Written> fixture = Fixture();
        // Fatal on a mismatch, since the loop below indexes the read records by the fixture's
        // positions.
        ASSERT_EQ(read.records.size(), fixture.size());
        for (std::size_t i = 0; i < fixture.size(); ++i) {
            EXPECT_EQ(read.records[i], fixture[i].bytes) << i;
            EXPECT_EQ(read.lengths[i], fixture[i].bytes.size()) << i;
            EXPECT_EQ(read.times[i].tv_sec, fixture[i].when.tv_sec) << i;
            // pcap keeps microseconds, pcapng the nanoseconds written.
            const long expected = ng ? fixture[i].when.tv_nsec : fixture[i].when.tv_nsec / 1000 * 1000;
            // For the first record 123456789 / 1000 * 1000 gives 123456000 in pcap, while pcapng
            // must return 123456789.
            EXPECT_EQ(read.times[i].tv_nsec, expected) << i;
        }

        // The program's own replay reads what it wrote.
        FileCaptureOpenResult source = FileCaptureSource::Open(path.string());
        ASSERT_TRUE(source.source) << source.error;
        std::vector<unsigned char> buffer(65535);
        for (const Written& w : fixture) {
            const ReceiveResult r = source.source->Receive(buffer.data(), buffer.size());
            ASSERT_EQ(r.status, ReceiveResult::Status::Datagram) << r.message;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), r.bytes), w.bytes);
        }
        // One more receive after the fourth datagram must report the end, so an extra record would
        // be noticed.
        EXPECT_EQ(source.source->Receive(buffer.data(), buffer.size()).status, ReceiveResult::Status::End);
    }
}

TEST(CaptureFileWriter, TcpdumpAndTsharkReadBothFormats)
{
    // The skip leaves the whole test, so both tools must be present for either to be checked.
    for (const char* tool : {"tcpdump", "tshark"})
        if (std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) != 0)
            GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh installs it)";
    for (const CaptureFileFormat format : {CaptureFileFormat::Pcap, CaptureFileFormat::Pcapng}) {
        TempDir dir;
        const auto path = dir / "out.cap";
        WriteFixture(path, format);
        // Name resolution off (-n); the addresses are the fixture's.
        const std::string tcpdump = Output("tcpdump -n -r '" + path.string() + "' 2>/dev/null");
        const std::string tshark =
            Output("tshark -n -r '" + path.string() + "' -T fields -e ip.src -e ip.dst -e frame.len 2>/dev/null");
        for (const char* address : {"10.5.0.1", "10.5.0.3", "10.5.0.5", "10.5.0.7"}) {
            EXPECT_NE(tcpdump.find(address), std::string::npos) << tcpdump;
            EXPECT_NE(tshark.find(address), std::string::npos) << tshark;
        }
        // tcpdump prints one line for each of these packets, so four newlines mean no record was
        // lost or added.
        EXPECT_EQ(std::count(tcpdump.begin(), tcpdump.end(), '\n'), 4) << tcpdump;
        // With no link layer header, frame.len is the datagram's own size.
        EXPECT_EQ(tshark, "10.5.0.1\t10.5.0.2\t28\n10.5.0.3\t10.5.0.4\t41\n10.5.0.5\t10.5.0.6\t20\n"
                          "10.5.0.7\t10.5.0.8\t65535\n");
    }
}

TEST(CaptureFileWriter, PcapngBlocksCarryTheirLengthAtBothEndsAndPadTheData)
{
    const std::string datagram = MakeIpv4(17, "10.5.0.1", "10.5.0.2", 29);
    const std::vector<unsigned char> block = PcapngFileWriter::EnhancedPacketBlock(
        reinterpret_cast<const unsigned char*>(datagram.data()), datagram.size(), {1, 2});
    // Seven 4-byte fields come before the data and the repeated length follows it, so the total is
    // 28 + 32 + 4 = 64.
    ASSERT_EQ(block.size(), 28u + 32u + 4u);  // 29 bytes padded to 32
    std::uint32_t first = 0, last = 0;
    // The length follows the 4-byte block type. It is compared in host byte order, which pcapng
    // permits because the section header tells readers the order used.
    std::memcpy(&first, block.data() + 4, 4);
    std::memcpy(&last, block.data() + block.size() - 4, 4);
    EXPECT_EQ(first, block.size());
    EXPECT_EQ(last, block.size());
    // Index 57 is the first byte after the 29 data bytes, where the padding begins.
    EXPECT_EQ(block[28 + 29], 0);
    for (const auto& header : {PcapngFileWriter::SectionHeaderBlock(), PcapngFileWriter::InterfaceDescriptionBlock()})
        EXPECT_EQ(header.size() % 4, 0u);
}

TEST(CaptureFileWriter, AFileThatCannotBeCreatedIsReportedWithItsName)
{
    TempDir dir;
    // Two different causes: a parent directory that does not exist, and a path that is itself a
    // directory.
    for (const auto& path : {dir / "missing" / "x.pcap", dir.Path()}) {
        const CaptureFileWriterOpenResult opened = CaptureFileWriterFactory::Open(path.string(), CaptureFileFormat::Pcap);
        EXPECT_FALSE(opened.writer);
        // rfind from position 0 tests for a prefix, so the system's reason after the colon may
        // vary.
        EXPECT_EQ(opened.error.rfind("cannot write capture file " + path.string() + ": ", 0), 0u) << opened.error;
    }
}

TEST(CaptureFileWriter, AFullDiskIsReportedAtTheFlush)
{
    // /dev/full can be opened, but writes to it fail with "no space left on device".
    const CaptureFileWriterOpenResult opened = CaptureFileWriterFactory::Open("/dev/full", CaptureFileFormat::Pcapng);
    // The failure may surface at the open or at the flush, depending on when the header blocks
    // leave the buffer. Both are accepted as long as the path is named.
    if (opened.writer) {
        const std::string datagram = MakeIpv4(17, "10.5.0.1", "10.5.0.2", 28);
        opened.writer->Write(reinterpret_cast<const unsigned char*>(datagram.data()), datagram.size(), {1, 0});
        EXPECT_FALSE(opened.writer->Flush());
        EXPECT_NE(opened.writer->Error().find("/dev/full"), std::string::npos);
    } else {
        EXPECT_NE(opened.error.find("/dev/full"), std::string::npos) << opened.error;
    }
    const CaptureFileWriterOpenResult pcap = CaptureFileWriterFactory::Open("/dev/full", CaptureFileFormat::Pcap);
    ASSERT_TRUE(pcap.writer) << pcap.error;  // libpcap's header stays in the stream's buffer
    EXPECT_FALSE(pcap.writer->Flush());
    // The close must report failure too, even though the flush already did.
    EXPECT_FALSE(pcap.writer->Close());
}
