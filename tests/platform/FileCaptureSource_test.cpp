// Capture file reading: link types, pcapng, record times, size limits, skipped frames and damaged files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pcap/dlt.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/CaptureFileRead.h"
#include "tests/support/Datagrams.h"
#include "platform/FileCaptureSource.h"
#include "tests/support/PcapWriter.h"
#include "tests/support/TempDir.h"

namespace {

using Read = CaptureFileRead;

// A failed open is recorded as a test failure but does not stop the caller, which still gets the
// Read back, so callers check the number of datagrams before they index into it. The default
// capacity is the largest total length the 16-bit IPv4 length field can hold, so the buffer cuts
// nothing unless a test passes a smaller one.
Read ReadAll(const std::filesystem::path& path, std::size_t capacity = 65535)
{
    Read read = ReadCaptureFile(path.string(), capacity);
    EXPECT_TRUE(read.openError.empty()) << read.openError;
    return read;
}

}  // namespace

TEST(FileCaptureSource, ReadsEachLinkTypeInPcapAndPcapng)
{
    // The two datagrams differ in protocol, addresses and length, so swapped records or link
    // header bytes left in front of a datagram fail the comparison.
    const std::string udp = MakeIpv4(17, "192.0.2.1", "192.0.2.2", 40);
    const std::string icmp = MakeIpv4(1, "192.0.2.3", "192.0.2.4", 28);
    struct LinkCase {
        const char* name;
        std::uint32_t linkType;
        // A plain function pointer: the lambdas in the table convert to it only because they
        // capture nothing.
        std::string (*wrap)(const std::string&);
    };
    // The raw and ipv4 rows store the datagram with no link header, so their wrap returns it
    // unchanged. The other rows put a header in front that the source has to strip. The vlan and
    // stacked rows add one and two tags before the EtherType, which moves the datagram further
    // back in the frame.
    const LinkCase cases[] = {
        {"raw", 101, [](const std::string& d) { return d; }},
        {"ipv4", 228, [](const std::string& d) { return d; }},
        {"ethernet", DLT_EN10MB, [](const std::string& d) { return MakeEthernet(d, 0x0800); }},
        {"ethernet_vlan", DLT_EN10MB, [](const std::string& d) { return MakeEthernet(d, 0x0800, {0x8100}); }},
        {"ethernet_stacked", DLT_EN10MB, [](const std::string& d) { return MakeEthernet(d, 0x0800, {0x88a8, 0x8100}); }},
        {"sll", DLT_LINUX_SLL, [](const std::string& d) { return MakeSll(d, 0x0800); }},
        {"sll2", DLT_LINUX_SLL2, [](const std::string& d) { return MakeSll2(d, 0x0800); }},
        {"null", DLT_NULL, [](const std::string& d) { return MakeNull(d, 2, false); }},
        {"loop", DLT_LOOP, [](const std::string& d) { return MakeNull(d, 2, true); }},
        {"ppp", DLT_PPP, [](const std::string& d) { return MakePpp(d, 0x0021, true); }},
        {"ppp_hdlc", DLT_PPP_SERIAL, [](const std::string& d) { return MakePpp(d, 0x0021, true); }},
        {"cisco_hdlc", DLT_C_HDLC, [](const std::string& d) { return MakeCiscoHdlc(d, 0x0800); }},
        {"wifi", DLT_IEEE802_11, [](const std::string& d) { return Make80211(d, 0x0800); }},
        {"radiotap", DLT_IEEE802_11_RADIO,
         [](const std::string& d) { return MakeRadiotap(Make80211(d, 0x0800), true, 0x00); }},
        {"ppi", DLT_PPI, [](const std::string& d) { return MakePpi(Make80211(d, 0x0800), DLT_IEEE802_11); }},
        {"ipnet", DLT_IPNET, [](const std::string& d) { return MakeIpnet(d, 2); }},
        {"nflog", DLT_NFLOG, [](const std::string& d) { return MakeNflog(d, 2); }},
    };
    TempDir dir;
    for (const LinkCase& c : cases) {
        for (PcapWriter::Format format : {PcapWriter::Format::Pcap, PcapWriter::Format::PcapNg}) {
            PcapWriter writer(c.linkType, format);
            // Times are written in microseconds and read back in nanoseconds: 250000 becomes
            // 250000000 and 7 becomes 7000. The small value shows that a fraction with leading
            // zeros keeps its scale.
            writer.Add(c.wrap(udp), 1072015509, 250000);
            writer.Add(c.wrap(icmp), 1072015510, 7);
            // Both formats of every case go into one folder, so the name carries the case and the
            // format. SCOPED_TRACE shows the same name when a check below it fails.
            const auto path = dir / (std::string(c.name) + (format == PcapWriter::Format::Pcap ? ".pcap" : ".pcapng"));
            writer.Write(path);
            const Read read = ReadAll(path);
            SCOPED_TRACE(path.filename().string());
            // This has to be an ASSERT, because the lines below index datagrams and times, which
            // may be shorter after a failed read.
            ASSERT_EQ(read.datagrams.size(), 2u);
            EXPECT_EQ(read.datagrams[0], udp);
            EXPECT_EQ(read.datagrams[1], icmp);
            // End, not Error: two datagrams followed by a read error would otherwise look like
            // success.
            EXPECT_EQ(read.last.status, ReceiveResult::Status::End);
            EXPECT_EQ(read.times[0].tv_sec, 1072015509);
            EXPECT_EQ(read.times[0].tv_nsec, 250000000);
            EXPECT_EQ(read.times[1].tv_sec, 1072015510);
            EXPECT_EQ(read.times[1].tv_nsec, 7000);
        }
    }
}

// The refusal comes from Open itself, before any Receive, and its text is the same for both file
// formats.
TEST(FileCaptureSource, OtherLinkTypesAreRefusedByName)
{
    struct Case {
        std::uint32_t linkType;
        const char* name;
    };
    TempDir dir;
    for (const Case& c : {Case{DLT_IEEE802, "IEEE802"}, Case{DLT_SLIP, "SLIP"}, Case{DLT_ARCNET_LINUX, "ARCNET_LINUX"},
                          Case{DLT_JUNIPER_ETHER, "JUNIPER_ETHER"}}) {
        for (PcapWriter::Format format : {PcapWriter::Format::Pcap, PcapWriter::Format::PcapNg}) {
            PcapWriter writer(c.linkType, format);
            // The record holds an ordinary IPv4 datagram, so the link type is what is left for
            // Open to object to.
            writer.Add(MakeIpv4(17, "10.1.1.1", "10.1.1.2", 28), 1);
            const auto path = dir / (std::string(c.name) + (format == PcapWriter::Format::Pcap ? ".pcap" : ".pcapng"));
            writer.Write(path);
            const FileCaptureOpenResult opened = FileCaptureSource::Open(path.string());
            EXPECT_FALSE(opened.source) << path;
            EXPECT_EQ(opened.error, "capture file " + path.string() + ": link type " + c.name + " is not read");
        }
    }
}

TEST(FileCaptureSource, DatagramsOfAnotherVersionAreSkippedAndCounted)
{
    std::string six = MakeIpv4(6, "10.1.1.1", "10.1.1.2", 40);
    // The first header byte holds the version in its high half and the header length in its low
    // half. 0x65 therefore says version 6 with the usual five words of header, while the Ethernet
    // type 0x0800 still announces IPv4.
    six[0] = '\x65';
    const std::string four = MakeIpv4(6, "10.1.1.3", "10.1.1.4", 40);
    // The order of the records matters to the counts below: one wrong version before the good
    // datagram, one after it. The last one also carries a VLAN tag, so the version check has to
    // work behind a tag too.
    PcapWriter writer(DLT_EN10MB);
    writer.Add(MakeEthernet(six, 0x0800), 1);
    writer.Add(MakeEthernet(std::string(28, '\1'), 0x0806), 2);  // ARP: another protocol, not counted
    writer.Add(MakeEthernet(four, 0x0800), 3);
    writer.Add(MakeEthernet(six, 0x0800, {0x8100}), 4);
    TempDir dir;
    writer.Write(dir / "versions.pcap");
    FileCaptureOpenResult opened = FileCaptureSource::Open((dir / "versions.pcap").string());
    ASSERT_TRUE(opened.source) << opened.error;
    std::vector<unsigned char> buffer(65535);
    // One call passes over the first two records and returns the third. Skipped frames never show
    // up as a result of their own; only the counter tells of them.
    ReceiveResult result = opened.source->Receive(buffer.data(), buffer.size());
    ASSERT_EQ(result.status, ReceiveResult::Status::Datagram);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), result.bytes), four);
    EXPECT_EQ(opened.source->Skipped(), 1u);
    // The fourth record is not looked at until this call, which counts it and then reports the
    // end. Skipped is therefore a running count and is complete only once reading has ended.
    EXPECT_EQ(opened.source->Receive(buffer.data(), buffer.size()).status, ReceiveResult::Status::End);
    EXPECT_EQ(opened.source->Skipped(), 2u);
}

TEST(FileCaptureSource, RecordsCutShortKeepTheirLengthOnTheWire)
{
    const std::string datagram = MakeIpv4(6, "10.1.1.1", "10.1.1.2", 1500);
    const std::string frame = MakeEthernet(datagram, 0x0800);
    // The Ethernet header adds 14 bytes, so the 1500-byte datagram makes a frame of 1514. This is
    // the length each cut record claims to have had.
    const auto onTheWire = static_cast<std::uint32_t>(frame.size());
    TempDir dir;
    for (PcapWriter::Format format : {PcapWriter::Format::Pcap, PcapWriter::Format::PcapNg}) {
        const auto path = dir / (format == PcapWriter::Format::Pcap ? "cut.pcap" : "cut.pcapng");
        PcapWriter writer(DLT_EN10MB, format);
        writer.Add(frame.substr(0, 68), 1, 0, onTheWire);  // a snapshot length of 68
        writer.Add(frame, 2);
        // Here 30 - 14 = 16 bytes of the datagram are left, fewer than the 20 bytes of an IPv4
        // header. The record is still expected as a datagram and not skipped.
        writer.Add(frame.substr(0, 30), 3, 0, onTheWire);
        writer.Write(path);
        FileCaptureOpenResult opened = FileCaptureSource::Open(path.string());
        ASSERT_TRUE(opened.source) << opened.error;
        std::vector<unsigned char> buffer(65535);
        // The link header comes off both lengths: 68 - 14 = 54 bytes captured and 1514 - 14 = 1500
        // on the wire. Only the first pair names its type; the other braces take theirs from it.
        for (const auto& [bytes, original] : {std::pair<std::size_t, std::size_t>{54, 1500}, {1500, 1500}, {16, 1500}}) {
            const ReceiveResult result = opened.source->Receive(buffer.data(), buffer.size());
            ASSERT_EQ(result.status, ReceiveResult::Status::Datagram) << path;
            EXPECT_EQ(result.bytes, bytes) << path;
            EXPECT_EQ(result.originalBytes, original) << path;
            // The datagram has to start at the right offset as well, so the bytes are compared
            // with the same number of bytes from its front.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), result.bytes), datagram.substr(0, bytes));
        }
    }
}

TEST(FileCaptureSource, SkipsFramesWithoutIpv4)
{
    const std::string first = MakeIpv4(6, "10.1.1.1", "10.1.1.2", 40);
    const std::string second = MakeIpv4(17, "10.1.1.3", "10.1.1.4", 30);
    // Three kinds of frame have to be passed over without ending the read: two with another
    // EtherType and one too short to have an EtherType. They stand before and between the good
    // ones.
    PcapWriter writer(DLT_EN10MB);
    writer.Add(MakeEthernet(std::string(28, '\1'), 0x0806), 1);  // ARP
    writer.Add(MakeEthernet(first, 0x0800), 2);
    writer.Add(MakeEthernet(std::string(40, '\x60'), 0x86dd), 3);  // IPv6
    // The full header is 14 bytes with the EtherType in the last two, so the 10 bytes kept here do
    // not reach it.
    writer.Add(MakeEthernet("", 0x0800).substr(0, 10), 4);          // cut inside the header
    writer.Add(MakeEthernet(second, 0x0800), 5);
    TempDir dir;
    writer.Write(dir / "mixed.pcap");
    const Read read = ReadAll(dir / "mixed.pcap");
    ASSERT_EQ(read.datagrams.size(), 2u);
    EXPECT_EQ(read.datagrams[0], first);
    EXPECT_EQ(read.datagrams[1], second);
    // A datagram keeps the time of its own record. If the times of skipped frames were kept as
    // well, this entry would not be 5.
    EXPECT_EQ(read.times[1].tv_sec, 5);
}

// Found by the capture file fuzzer: a record whose microseconds field is out of range gave a time
// with negative nanoseconds (libpcap reads 0xFFFFFFFF as -1 us) or more than a second of them.
// Such a field never moves the second; times from 2038 to 2106 keep their years in both formats.
TEST(FileCaptureSource, RecordTimesPast2038AndSubSecondsOutOfRange)
{
    struct Stamp {
        std::uint64_t seconds;
        std::uint32_t microseconds;
        std::int64_t expectedSeconds;
        long expectedNanoseconds;
    };
    // 999999 is the largest valid field and 1000000 the smallest invalid one, so these two rows
    // pin the limit. An invalid field counts as zero and is not carried over: 2500000 would
    // otherwise give 1700000002.5 seconds. The fifth row is one more than a signed 32-bit second
    // can hold, the sixth the largest unsigned one.
    const Stamp stamps[] = {
        {1700000000, 0xFFFFFFFFu, 1700000000, 0},
        {1700000000, 2500000, 1700000000, 0},
        {1700000000, 1000000, 1700000000, 0},
        {1700000000, 999999, 1700000000, 999999000L},
        {2147483648u, 0, 2147483648LL, 0},  // 03:14:08 on 19 January 2038
        {4294967295u, 1, 4294967295LL, 1000},  // the last second of 2106
    };
    TempDir dir;
    for (PcapWriter::Format format : {PcapWriter::Format::Pcap, PcapWriter::Format::PcapNg}) {
        PcapWriter writer(101, format);
        // The pcap file gets all six stamps, the pcapng file only the three whose microseconds are
        // below 1000000. The checking loop has to leave out the same rows, or records and
        // expectations no longer match.
        for (const Stamp& stamp : stamps)
            if (format == PcapWriter::Format::Pcap || stamp.microseconds < 1000000)
                writer.Add(MakeIpv4(1, "10.3.0.1", "10.3.0.2", 28), stamp.seconds, stamp.microseconds);
        const auto path = dir / (format == PcapWriter::Format::Pcap ? "times.pcap" : "times.pcapng");
        writer.Write(path);
        const Read read = ReadAll(path);
        SCOPED_TRACE(path.filename().string());
        // This index counts the records read, not the rows of the table. For pcapng the first
        // three rows are passed over, so the fourth row is compared with record 0.
        std::size_t at = 0;
        for (const Stamp& stamp : stamps) {
            if (format == PcapWriter::Format::PcapNg && stamp.microseconds >= 1000000)
                continue;  // pcapng has no separate sub-second field
            ASSERT_LT(at, read.times.size());
            EXPECT_EQ(static_cast<std::int64_t>(read.times[at].tv_sec), stamp.expectedSeconds) << at;
            EXPECT_EQ(read.times[at].tv_nsec, stamp.expectedNanoseconds) << at;
            ++at;
        }
        // Every record must have been compared: a surplus one at the end of the file would
        // otherwise go unnoticed.
        EXPECT_EQ(at, read.times.size());
    }
    // pcapng counts 64-bit microseconds: past 2106 too.
    PcapWriter later(101, PcapWriter::Format::PcapNg);
    // 4294967296 is 2 to the power of 32, so these seconds do not fit in 32 bits. A reader that
    // dropped the upper half would give 86400, one day after the epoch.
    later.Add(MakeIpv4(1, "10.3.0.1", "10.3.0.2", 28), 4294967296ULL + 86400, 0);
    later.Write(dir / "later.pcapng");
    const Read read = ReadAll(dir / "later.pcapng");
    ASSERT_EQ(read.times.size(), 1u);
    EXPECT_EQ(static_cast<std::int64_t>(read.times[0].tv_sec), 4294967296LL + 86400);
}

TEST(FileCaptureSource, LargestAndShortestDatagrams)
{
    // This is the largest total length an IPv4 header can state, and it fills the default buffer
    // of ReadAll exactly.
    const std::string largest = MakeIpv4(17, "10.2.0.1", "10.2.0.2", 65535);
    const std::string shortest = MakeIpv4(6, "10.2.0.3", "10.2.0.4", 20).substr(0, 15);  // cut inside the destination
    PcapWriter writer(101);
    // The 15-byte record that follows is shorter than an IPv4 header, yet it has to come out
    // unchanged.
    writer.Add(largest, 1);
    writer.Add(shortest, 2);
    TempDir dir;
    writer.Write(dir / "sizes.pcap");
    const Read read = ReadAll(dir / "sizes.pcap");
    ASSERT_EQ(read.datagrams.size(), 2u);
    EXPECT_EQ(read.datagrams[0], largest);
    EXPECT_EQ(read.datagrams[0].size(), 65535u);
    EXPECT_EQ(read.datagrams[1], shortest);

    // A smaller buffer gets the first bytes only.
    const Read cut = ReadAll(dir / "sizes.pcap", 100);
    // Still two datagrams: the 65435 bytes that did not fit are dropped, and the next call goes on
    // with the next record instead of handing out the rest.
    ASSERT_EQ(cut.datagrams.size(), 2u);
    EXPECT_EQ(cut.datagrams[0], largest.substr(0, 100));
}

TEST(FileCaptureSource, OnlyDatagramsThatCameWithANewReadAreFresh)
{
    // Small records share the first read; 40 records of 60,000 bytes need a few more reads.
    PcapWriter writer(101);
    // These three come with the read that also brings the start of the file, so only the first of
    // them may be marked fresh.
    for (int i = 0; i < 3; ++i)
        writer.Add(MakeIpv4(17, "10.3.0.1", "10.3.0.2", 60), 1);
    for (int i = 0; i < 40; ++i)
        writer.Add(MakeIpv4(17, "10.3.0.1", "10.3.0.2", 60000), 2);
    TempDir dir;
    writer.Write(dir / "blocks.pcap");
    const Read read = ReadAll(dir / "blocks.pcap");
    // Each datagram has its own entry: 3 small ones and 40 large ones make 43.
    ASSERT_EQ(read.fresh.size(), 43u);
    EXPECT_TRUE(read.fresh[0]);
    EXPECT_FALSE(read.fresh[1]);
    EXPECT_FALSE(read.fresh[2]);
    // How many reads the file takes depends on the size of each read, so the checks accept a
    // range, 3 to 29, instead of one number.
    const auto freshCount = std::count(read.fresh.begin(), read.fresh.end(), true);
    EXPECT_GE(freshCount, 3);   // 2.4 MB do not come in one or two reads
    EXPECT_LT(freshCount, 30);  // but in far fewer reads than records
}

TEST(FileCaptureSource, TruncatedFileFailsAfterTheCompleteRecords)
{
    PcapWriter writer(101);
    for (int i = 0; i < 3; ++i)
        writer.Add(MakeIpv4(17, "10.3.0.1", "10.3.0." + std::to_string(i + 2), 60), static_cast<std::uint32_t>(i));
    TempDir dir;
    // Write leaves out the last cut bytes. A record here is a 16-byte header and 60 bytes of data,
    // so cutting 10 leaves 50 bytes of data, while cutting 70 takes all the data and 10 bytes of
    // the header. Two whole records remain either way.
    for (std::size_t cut : {10u, 70u}) {  // inside the last record's data, inside its header
        const auto path = dir / ("cut" + std::to_string(cut) + ".pcap");
        writer.Write(path, cut);
        const Read read = ReadAll(path);
        SCOPED_TRACE(cut);
        // The complete records are handed out first and the damage is reported only when the
        // reader reaches it, so what was read before an error is still good.
        EXPECT_EQ(read.datagrams.size(), 2u);
        EXPECT_EQ(read.last.status, ReceiveResult::Status::Error);
        EXPECT_NE(read.last.message.find("cannot read capture file " + path.string() + ": "), std::string::npos)
            << read.last.message;
        EXPECT_NE(read.last.message.find("truncated"), std::string::npos) << read.last.message;
    }
}

TEST(FileCaptureSource, UnreadableOrInvalidFilesAreRefused)
{
    TempDir dir;
    WriteFileBytes(dir / "text.pcap", "this is no capture file at all");
    // Three different failures share one form of message: no such file, a file with the wrong
    // contents and a folder. The text file shows that the header of a regular file is already
    // checked in Open, unlike that of a stream, which waits for the first Receive.
    for (const std::filesystem::path& path : {dir / "missing.pcap", dir / "text.pcap", dir.Path()}) {
        const FileCaptureOpenResult opened = FileCaptureSource::Open(path.string());
        EXPECT_FALSE(opened.source) << path;
        // rfind with position 0 looks only at the front of the string, so this asks whether the
        // message starts with the prefix.
        EXPECT_EQ(opened.error.rfind("cannot read capture file " + path.string() + ": ", 0), 0u) << opened.error;
        // The reason behind the prefix varies from case to case, so the test only asks that there
        // is one.
        EXPECT_GT(opened.error.size(), ("cannot read capture file " + path.string() + ": ").size());
    }
}

TEST(FileCaptureSource, InterruptEndsReading)
{
    PcapWriter writer(101);
    writer.Add(MakeIpv4(17, "10.4.0.1", "10.4.0.2", 30), 1);
    TempDir dir;
    writer.Write(dir / "one.pcap");
    FileCaptureOpenResult opened = FileCaptureSource::Open((dir / "one.pcap").string());
    ASSERT_TRUE(opened.source) << opened.error;
    // The interrupt comes before any Receive, while a complete record lies ready in the file. It
    // wins over that record, and the second call shows that reporting it once does not clear it.
    opened.source->Interrupt();
    unsigned char buffer[100];
    EXPECT_EQ(opened.source->Receive(buffer, sizeof buffer).status, ReceiveResult::Status::Interrupted);
    EXPECT_EQ(opened.source->Receive(buffer, sizeof buffer).status, ReceiveResult::Status::Interrupted);
}

namespace {

// A pipe whose read end the source opens as a stream; the test writes the file in pieces.
struct CapturePipe {
    // -1 marks an end that is not open, so the destructor closes nothing if the pipe could not be
    // made.
    int fds[2] = {-1, -1};
    // gtest's ASSERT macros cannot be used in a constructor, hence EXPECT. O_CLOEXEC keeps both
    // ends out of programs the process may start; a write end held there would keep the stream
    // from ending.
    CapturePipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~CapturePipe()
    {
        CloseWriter();
        if (fds[0] >= 0)
            ::close(fds[0]);
    }
    // On Linux, opening this path gives another descriptor for the same pipe, so a pipe can be
    // passed where Open takes a file name. The test keeps its own read end as well, so a write
    // does not fail for lack of a reader.
    std::string ReadPath() const { return "/proc/self/fd/" + std::to_string(fds[0]); }
    // A failed ASSERT leaves only this method, not the test that called it. Pieces must stay small
    // enough for the pipe's buffer when nobody is reading yet, or the write blocks.
    void Put(const std::string& bytes) const { ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    void CloseWriter()
    {
        if (fds[1] >= 0)
            ::close(fds[1]);
        // Lets a test close the writer early and the destructor call this again without closing a
        // descriptor number that may by then belong to something else.
        fds[1] = -1;
    }
};

std::string PcapFileOf(const std::vector<std::string>& datagrams, PcapWriter::Format format)
{
    // The records get the seconds 1000, 1001 and so on, so the same datagrams give the same bytes
    // and a shorter list gives the front part of a longer one. An empty list gives a file without
    // records.
    PcapWriter writer(101, format);
    for (std::size_t i = 0; i < datagrams.size(); ++i)
        writer.Add(datagrams[i], static_cast<std::uint32_t>(1000 + i));
    return writer.Bytes();
}

}  // namespace

// Each record is handed out as soon as its last byte has arrived, however the stream is cut, and
// the source says when it would have to wait.
TEST(FileCaptureSource, AStreamListsEachRecordAsItArrives)
{
    const std::vector<std::string> datagrams = {MakeIpv4(17, "10.4.0.1", "10.4.0.2", 30),
                                                MakeIpv4(6, "10.4.0.3", "10.4.0.4", 60)};
    for (const PcapWriter::Format format : {PcapWriter::Format::Pcap, PcapWriter::Format::PcapNg}) {
        SCOPED_TRACE(format == PcapWriter::Format::Pcap ? "pcap" : "pcapng");
        const std::string file = PcapFileOf(datagrams, format);
        // The file with the first record alone serves as the front part of the whole file, so its
        // size is the place where the second record begins.
        const std::string withoutLast = PcapFileOf({datagrams[0]}, format);
        CapturePipe pipe;
        // Nothing has been written yet, so an Open that tried to read the header would block here
        // for good.
        FileCaptureOpenResult opened = FileCaptureSource::Open(pipe.ReadPath());
        ASSERT_TRUE(opened.source) << "the header is read by the first Receive, not by Open: " << opened.error;
        // The first record arrives in two pieces, cut inside it.
        pipe.Put(withoutLast.substr(0, withoutLast.size() - 5));
        std::vector<unsigned char> buffer(65535);
        // Receive has to wait for the missing five bytes, so they must come from another thread.
        // The pause makes it likely that Receive is already waiting; if it is not, the result is
        // the same.
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pipe.Put(withoutLast.substr(withoutLast.size() - 5));
        });
        ReceiveResult r = opened.source->Receive(buffer.data(), buffer.size());
        // The join comes before the ASSERT: leaving the function with a thread not yet joined
        // would end the whole test program.
        writer.join();
        ASSERT_EQ(r.status, ReceiveResult::Status::Datagram) << r.message;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), r.bytes), datagrams[0]);
        // The pipe is open but empty and no complete record is left over, so another Receive would
        // block.
        EXPECT_TRUE(opened.source->WouldWait());
        // The count covers everything taken from the stream, file and record headers included, not
        // just the bytes of the datagrams.
        EXPECT_EQ(opened.source->BytesRead(), withoutLast.size()) << "a stream counts what it has read";
        EXPECT_EQ(opened.source->FileBytes(), 0u) << "a stream has no size";
        pipe.Put(file.substr(withoutLast.size()));
        // The answer changes with no Receive in between, so WouldWait has to look at the stream
        // itself and not only at what was read earlier.
        EXPECT_FALSE(opened.source->WouldWait());
        r = opened.source->Receive(buffer.data(), buffer.size());
        ASSERT_EQ(r.status, ReceiveResult::Status::Datagram) << r.message;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), r.bytes), datagrams[1]);
        pipe.CloseWriter();
        EXPECT_FALSE(opened.source->WouldWait()) << "a closed stream ends without waiting";
        EXPECT_EQ(opened.source->Receive(buffer.data(), buffer.size()).status, ReceiveResult::Status::End);
        EXPECT_EQ(opened.source->BytesRead(), file.size());
    }
}

// The window's progress: a file's size and the bytes read of it, read while the records come.
TEST(FileCaptureSource, AFileCountsItsBytesReadAgainstItsSize)
{
    TempDir dir;
    std::vector<std::string> datagrams;
    // 4000 records of 216 bytes, each a 16-byte header and 200 bytes of data, make more than
    // 860,000 bytes. That is enough for the first Receive to leave most of the file unread.
    for (int i = 0; i < 4000; ++i)
        datagrams.push_back(MakeIpv4(17, "10.4.0.1", "10.4.0.2", 200));
    const std::string file = PcapFileOf(datagrams, PcapWriter::Format::Pcap);
    const std::filesystem::path path = dir / "large.pcap";
    WriteFileBytes(path, file);
    FileCaptureOpenResult opened = FileCaptureSource::Open(path.string());
    ASSERT_TRUE(opened.source) << opened.error;
    EXPECT_EQ(opened.source->FileBytes(), file.size());
    std::vector<unsigned char> buffer(65535);
    ASSERT_EQ(opened.source->Receive(buffer.data(), buffer.size()).status, ReceiveResult::Status::Datagram);
    const std::uint64_t early = opened.source->BytesRead();
    EXPECT_GT(early, 0u);
    EXPECT_LT(early, file.size()) << "a file of " << file.size() << " bytes is read in blocks";
    std::uint64_t last = early;
    while (opened.source->Receive(buffer.data(), buffer.size()).status == ReceiveResult::Status::Datagram) {
        // Equal is allowed: many records come out of one block, and the count moves only when the
        // next block is read.
        EXPECT_GE(opened.source->BytesRead(), last);
        last = opened.source->BytesRead();
    }
    // The loop stops at any status but Datagram, so this also shows that it stopped at the end of
    // the file and not early.
    EXPECT_EQ(opened.source->BytesRead(), file.size());
}

TEST(FileCaptureSource, InterruptWakesAReceiveThatWaitsForTheStream)
{
    // Receive can be stuck in two places: waiting for the file header, or past it and waiting for
    // the first record. Each turn covers one of them.
    for (const bool headerSent : {false, true}) {
        CapturePipe pipe;
        FileCaptureOpenResult opened = FileCaptureSource::Open(pipe.ReadPath());
        ASSERT_TRUE(opened.source) << opened.error;
        if (headerSent)
            pipe.Put(PcapFileOf({}, PcapWriter::Format::Pcap));
        std::vector<unsigned char> buffer(65535);
        // The main thread is inside Receive, so the interrupt must come from a second one. Should
        // it arrive before Receive starts, the result is still Interrupted.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            opened.source->Interrupt();
        });
        const ReceiveResult r = opened.source->Receive(buffer.data(), buffer.size());
        // The thread uses opened by reference, so it must be finished before this turn of the loop
        // destroys it.
        stopper.join();
        EXPECT_EQ(r.status, ReceiveResult::Status::Interrupted) << headerSent << " " << r.message;
    }
}

TEST(FileCaptureSource, DashReadsStandardInputAndAStreamWithoutAHeaderFailsWithItsName)
{
    CapturePipe pipe;
    // Standard input belongs to the whole test program, so it is saved here and put back right
    // after Open, before a failing ASSERT can leave the test.
    const int savedInput = ::dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(::dup2(pipe.fds[0], STDIN_FILENO), STDIN_FILENO);
    // Descriptor 0 is the pipe only during this call. The later Receive still reads from the pipe,
    // so the source has to hold on to the stream it found here and not go back to descriptor 0.
    FileCaptureOpenResult opened = FileCaptureSource::Open("-");
    ::dup2(savedInput, STDIN_FILENO);
    ::close(savedInput);
    ASSERT_TRUE(opened.source) << opened.error;
    pipe.Put("this is no capture file at all");
    pipe.CloseWriter();
    std::vector<unsigned char> buffer(100);
    // Open accepted the stream unread, so the bad header comes to light here, and the message says
    // standard input instead of the dash.
    const ReceiveResult r = opened.source->Receive(buffer.data(), buffer.size());
    EXPECT_EQ(r.status, ReceiveResult::Status::Error);
    EXPECT_EQ(r.message.rfind("cannot read capture file standard input: ", 0), 0u) << r.message;
}
