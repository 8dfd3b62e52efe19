// The capture options end to end: --write, --replay - from a pipe, --interface, --list-interfaces, -n and the missing display.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/CaptureFileRecords.h"
#include "tests/support/Datagrams.h"
#include "tests/support/HalvernProcess.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/NetnsTest.h"
#include "tests/support/PcapWriter.h"
#include "platform/SystemInfo.h"
#include "tests/support/TempDir.h"

namespace {

// Settings with name resolution as given, with the current "Version" so start-up keeps them.
void WriteSettings(const TempDir& dir, bool resolveNames = false)
{
    WriteFileBytes(dir / "settings.ini", std::string("[Halvern]\r\nAutoDNSResolve=") + (resolveNames ? "TRUE" : "FALSE") +
                                             "\r\nTempFile=TRUE\r\nTempFileMaxSZ=5\r\nVersion=" + KernelVersionText() +
                                             "\r\n");
}

// Field 3 (source) and 4 (destination) of a printed row.
std::string Column(const std::string& row, int column)
{
    std::size_t start = 0;
    for (int i = 0; i < column; ++i)
        start = row.find('\t', start) + 1;
    return row.substr(start, row.find('\t', start) - start);
}

// Whether the process holds path open within ten seconds.
bool HoldsOpen(int pid, const std::filesystem::path& path)
{
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (int i = 0; i < 1000; ++i) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(fds, error))
            if (std::filesystem::read_symlink(entry.path(), error) == path)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Sends UDP datagrams from the calling namespace to address:port, one every 20 ms, until stop.
void SendUdp(const std::string& to, std::atomic<bool>& stop)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(9);
    ::inet_pton(AF_INET, to.c_str(), &target.sin_addr);
    while (!stop.load()) {
        ::sendto(fd, "halvern", 7, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
}

}  // namespace

// The file holds exactly the listed rows' datagrams, in their order: a frame without IPv4 and a
// datagram the filter rejects are not in it.
TEST(CaptureOptions, WriteHoldsTheListedRowsBytesInTheirOrder)
{
    TempDir dir;
    WriteSettings(dir);
    std::filesystem::create_directories(dir / "Resource" / "Filter");
    WriteFileBytes(dir / "Resource" / "Filter" / "src_ip.txt", "// Filter Rules\r\n\r\n10.1.0.1\r\n10.1.0.5\r\n\r\n");
    const std::vector<std::string> datagrams = {MakeIpv4(17, "10.1.0.1", "10.1.0.2", 28),
                                                MakeIpv4(6, "10.1.0.3", "10.1.0.4", 40),
                                                MakeIpv4(47, "10.1.0.5", "10.1.0.6", 1500)};
    PcapWriter writer(1);  // Ethernet: the file written is raw IPv4 whatever was read
    writer.Add(MakeEthernet(datagrams[0], 0x0800), 1071964800, 250);
    writer.Add(MakeEthernet("not ip at all", 0x0806), 1071964800);
    writer.Add(MakeEthernet(datagrams[1], 0x0800), 1071964801);
    writer.Add(MakeEthernet(datagrams[2], 0x0800), 1071964802, 7);
    writer.Write(dir / "in.pcap");

    const ProgramRunResult run = RunHalvern(dir, "--headless --replay in.pcap -w out.pcap");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows = Lines(run.out);
    ASSERT_EQ(rows.size(), 2u) << run.out;
    const CaptureFileRecords written = ReadCaptureFileRecords(dir / "out.pcap");
    ASSERT_TRUE(written.opened) << written.error;
    EXPECT_TRUE(written.error.empty()) << written.error;
    ASSERT_EQ(written.records.size(), rows.size());
    EXPECT_EQ(Column(rows[0], 3), "10.1.0.1");
    EXPECT_EQ(written.records[0], datagrams[0]);
    EXPECT_EQ(written.times[0].tv_sec, 1071964800);
    EXPECT_EQ(written.times[0].tv_nsec, 250000);
    EXPECT_EQ(Column(rows[1], 3), "10.1.0.5");
    EXPECT_EQ(written.records[1], datagrams[2]);
    EXPECT_EQ(written.times[1].tv_sec, 1071964802);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out.pcap").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The stream comes in pieces with pauses: each row is printed while the pipe is still open.
TEST(CaptureOptions, ReplayFromAPipeListsEachDatagramBeforeThePipeCloses)
{
    for (const PcapWriter::Format format : {PcapWriter::Format::Pcap, PcapWriter::Format::PcapNg}) {
        SCOPED_TRACE(format == PcapWriter::Format::Pcap ? "pcap" : "pcapng");
        TempDir dir;
        WriteSettings(dir);
        const std::vector<std::string> datagrams = {MakeIpv4(17, "10.2.0.1", "10.2.0.2", 28),
                                                    MakeIpv4(6, "10.2.0.3", "10.2.0.4", 40),
                                                    MakeIpv4(1, "10.2.0.5", "10.2.0.6", 36)};
        std::vector<std::string> prefixes;  // the file up to the end of record i
        for (std::size_t i = 0; i <= datagrams.size(); ++i) {
            PcapWriter writer(101, format);
            for (std::size_t j = 0; j < i; ++j)
                writer.Add(datagrams[j], static_cast<std::uint32_t>(1071964800 + j));
            prefixes.push_back(writer.Bytes());
        }
        HalvernProcess halvern(dir, "--headless --replay - -w out.pcap");
        ASSERT_TRUE(halvern.Started());
        ASSERT_TRUE(halvern.Put(prefixes[0]));  // the file header
        for (std::size_t i = 1; i <= datagrams.size(); ++i) {
            const std::string piece = prefixes[i].substr(prefixes[i - 1].size());
            // Cut inside the record, with a pause, so a reader that waits for more shows it.
            ASSERT_TRUE(halvern.Put(piece.substr(0, 7)));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ASSERT_TRUE(halvern.Put(piece.substr(7)));
            const std::vector<std::string> rows = Lines(halvern.ReadLines(i, 10000));
            ASSERT_EQ(rows.size(), i) << "row " << i << " was not printed while the pipe stayed open";
            EXPECT_EQ(Column(rows[i - 1], 3), "10.2.0." + std::to_string(2 * i - 1));
        }
        // The file holds the rows before the stream ends (the once-a-second rule itself is tested
        // with a fake clock beside the writers).
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        EXPECT_EQ(ReadCaptureFileRecords(dir / "out.pcap").records.size(), datagrams.size());
        const ProgramRunResult end = halvern.Finish();
        EXPECT_EQ(end.status, 0) << end.err;
        EXPECT_EQ(Lines(end.out).size(), datagrams.size());
        EXPECT_EQ(ReadCaptureFileRecords(dir / "out.pcap").records, datagrams);
    }
}

// A FIFO is opened without waiting for a writer: SIGINT or SIGTERM end the run while it waits,
// with status 0 and the rows that came before.
TEST(CaptureOptions, ReplayOfAFifoEndsOnAStopSignalWithOrWithoutAWriter)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const bool writer : {false, true}) {
            SCOPED_TRACE(std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") + (writer ? ", a writer" : ", no writer"));
            TempDir dir;
            WriteSettings(dir);
            ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
            HalvernProcess halvern(dir, "--headless --replay fifo");
            ASSERT_TRUE(halvern.Started());
            int fd = -1;
            if (writer) {
                // The write end opens once the program has opened the read end.
                for (int i = 0; i < 500 && fd < 0; ++i) {
                    fd = ::open((dir / "fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd < 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                ASSERT_GE(fd, 0);
                PcapWriter file(101);
                file.Add(MakeIpv4(17, "10.2.1.1", "10.2.1.2", 28), 1071964800);
                const std::string bytes = file.Bytes();
                ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
                EXPECT_EQ(Lines(halvern.ReadLines(1, 10000)).size(), 1u);
            } else {
                // The program blocks the stop signals before it opens the FIFO: a signal sent
                // once it holds the FIFO open is taken by the run, not by the default action.
                EXPECT_TRUE(HoldsOpen(halvern.Pid(), dir / "fifo"));
            }
            halvern.Signal(signal);
            const ProgramRunResult end = halvern.FinishWithin(10000);
            if (fd >= 0)
                ::close(fd);
            EXPECT_EQ(end.status, 0) << "the run did not end on the signal: " << end.err;
            EXPECT_EQ(Lines(end.out).size(), writer ? 1u : 0u) << end.out;
        }
    }
}

// -w naming the replayed file, by any name or link, is refused before the file is opened for
// writing: the capture stays whole.
TEST(CaptureOptions, WriteNamingTheReplayedFileIsRefusedAndTheFileStaysWhole)
{
    TempDir dir;
    WriteSettings(dir);
    PcapWriter writer(101);
    writer.Add(MakeIpv4(17, "10.1.1.1", "10.1.1.2", 28), 1071964800);
    writer.Write(dir / "in.pcap");
    const std::string original = ReadFileBytes(dir / "in.pcap");
    std::filesystem::create_symlink("in.pcap", dir / "link.pcap");
    std::filesystem::create_hard_link(dir / "in.pcap", dir / "hard.pcap");
    std::filesystem::create_directories(dir / "sub");
    const std::pair<const char*, const char*> cases[] = {{"in.pcap", "in.pcap"},   {"in.pcap", "./sub/../in.pcap"},
                                                         {"in.pcap", "link.pcap"}, {"link.pcap", "in.pcap"},
                                                         {"in.pcap", "hard.pcap"}};
    for (const auto& [replayed, written] : cases) {
        SCOPED_TRACE(std::string(replayed) + " -w " + written);
        const ProgramRunResult run = RunHalvern(dir, std::string("--headless --replay ") + replayed + " -w " + written);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(std::string(written) + " is the replayed file"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(ReadFileBytes(dir / "in.pcap"), original);
    }
    // Another file is written as before.
    const ProgramRunResult other = RunHalvern(dir, "--headless --replay in.pcap -w out.pcap");
    EXPECT_EQ(other.status, 0) << other.err;
    EXPECT_EQ(ReadCaptureFileRecords(dir / "out.pcap").records.size(), 1u);
}

TEST(CaptureOptions, WithoutADisplayTheWindowIsRefusedInOneLine)
{
    TempDir dir;
    WriteSettings(dir);
    ProgramRun windowRun(dir.Path(), dir / "settings.ini", dir.Path());
    windowRun.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    const ProgramRunResult run = RunProgram(windowRun, {});
    EXPECT_EQ(run.status, 2);
    const std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("halvern: no display", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("--headless"), std::string::npos) << lines[0];
    EXPECT_FALSE(std::filesystem::exists(dir / "Resource")) << "refused before start-up";
}

class CaptureOptionsNetns : public NetnsTest {};

// A's list: its veth address first, loopback last; -i picks either by name or address, and the
// default is the veth, not loopback.
TEST_F(CaptureOptionsNetns, InterfaceChoosesWhereTheHeadlessRunCaptures)
{
    TempDir dir;
    WriteSettings(dir);
    // Only the UDP sent here is listed, not the port-unreachable answers.
    std::filesystem::create_directories(dir / "Resource" / "Filter");
    WriteFileBytes(dir / "Resource" / "Filter" / "protocol.txt", "// Filter Rules\r\n\r\n17\r\n\r\n");
    ProgramRunResult listed;
    Ns().Run(Netns::Side::A, [&] { listed = RunHalvern(dir, "-D"); });
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(Lines(listed.out), (std::vector<std::string>{A() + "\t" + Ns().InterfaceName(Netns::Side::A),
                                                           "127.0.0.1\tlo\tloopback"}));
    EXPECT_EQ(RunHalvern(dir, "--list-interfaces").status, 0);

    struct Case {
        std::string option;
        std::string sendTo;    // where A's traffic goes: to B over the veth or to itself over lo
        std::string source;    // the source of the rows captured
    };
    const Case cases[] = {
        {"", B(), A()},
        {"-i " + Ns().InterfaceName(Netns::Side::A), B(), A()},
        {"--interface " + A(), B(), A()},
        {"-i lo", "127.0.0.1", "127.0.0.1"},
        {"--interface=127.0.0.1", "127.0.0.1", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        std::atomic<bool> stop{false};
        ProgramRunResult run;
        Ns().Run(Netns::Side::A, [&] {
            std::thread sender = Ns().Spawn(Netns::Side::A, [&] { SendUdp(c.sendTo, stop); });
            run = RunHalvern(dir, "--headless -n -c 3 " + c.option);
            stop = true;
            sender.join();
        });
        ASSERT_EQ(run.status, 0) << c.option << ": " << run.err;
        const std::vector<std::string> rows = Lines(run.out);
        ASSERT_EQ(rows.size(), 3u) << c.option;
        for (const std::string& row : rows) {
            EXPECT_EQ(Column(row, 3), c.source) << c.option << ": " << row;
            EXPECT_EQ(Column(row, 4), c.sendTo) << c.option << ": " << row;
        }
    }
}

// -n: in a namespace of the test's own, a setting that resolves names; the run shows dotted
// addresses and leaves the settings file as it was.
TEST_F(CaptureOptionsNetns, NoResolveShowsDottedAddressesAndKeepsTheSettings)
{
    TempDir dir;
    WriteSettings(dir, true);
    PcapWriter writer(101);
    writer.Add(MakeIpv4(17, "127.0.0.1", "127.0.0.1", 28), 1071964800);
    writer.Write(dir / "lo.pcap");
    const std::string settings = ReadFileBytes(dir / "settings.ini");
    ProgramRunResult run;
    Ns().Run(Netns::Side::A, [&] { run = RunHalvern(dir, "--headless -n --replay lo.pcap"); });
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows = Lines(run.out);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Column(rows[0], 3), "127.0.0.1");
    EXPECT_EQ(Column(rows[0], 4), "127.0.0.1");
    EXPECT_EQ(ReadFileBytes(dir / "settings.ini"), settings);
}
