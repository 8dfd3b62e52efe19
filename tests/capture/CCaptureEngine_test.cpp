// Capture engine: replayed files and live capture across a veth pair into rows and temporary files.
#include <gtest/gtest.h>

#include <pcap/dlt.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "capture/CCaptureEngine.h"
#include "packet/CPacket.h"
#include "platform/CaptureSocket.h"
#include "tests/support/Datagrams.h"
#include "tests/capture/EngineFixture.h"
#include "tests/support/Eventually.h"
#include "platform/LocalAddresses.h"
#include "tests/support/NetnsTest.h"
#include "tests/support/OpenDescriptors.h"
#include "tests/support/PacketSockets.h"
#include "tests/support/PcapWriter.h"
#include "packet/ProtocolStage.h"
#include "tests/support/Traffic.h"
#include "settings/SettingKeys.h"

namespace {

using namespace std::chrono_literals;
using Side = Netns::Side;

// Linux keeps one directory per thread under /proc/self/task, so the number of entries is the
// number of threads in this process. The figure covers the whole process, which is why callers
// compare two readings instead of expecting a fixed value.
std::size_t ThreadCount()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Protocol steps that reject every datagram of protocol 200 and count the datagrams they saw.
class RejectingStage : public ProtocolStage {
public:
    // The stage keeps a reference to the counter, not a copy, so the counter has to outlive every
    // stage built on it and the engine that uses them.
    explicit RejectingStage(std::atomic<int>& seen) : m_seen(seen) {}
    std::string CatalogName(int) override { return {}; }
    void Decode(CPacket&, Datagram) override {}
    void RunParserPlugin(CPacket& packet, Datagram datagram) override
    {
        // Counting comes before the protocol check, so rejected datagrams are included. The purge
        // test relies on this when it expects 18 datagrams seen but only 3 rows.
        ++m_seen;
        // Byte 9 of an IPv4 header is the protocol number. The read needs at least ten bytes,
        // which even the 14-byte datagram replayed below provides.
        if (datagram.Data()[9] == 200)
            packet.SetAccepted(false);
    }

private:
    std::atomic<int>& m_seen;
};

// Stops the engine on another thread and fails when that does not finish.
void StopPromptly(CCaptureEngine& engine)
{
    // The destructor of a future from std::async blocks until its task is done. Returning after a
    // timeout would therefore hang on the same Stop, so the timeout branch aborts the process once
    // it has recorded the failure.
    auto stopped = std::async(std::launch::async, [&] { engine.Stop(); });
    if (stopped.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "Stop did not return";
        std::abort();  // the engine cannot be destroyed while its thread still runs
    }
}

// Fixture for captures read from a file. A test fills a PcapWriter, changes settings or autoScroll
// if it needs to, and then calls Replay, which builds a new engine and returns once the sink has
// been told of the end. Rows, stored files and byte counts can then be checked without racing the
// engine's thread.
class ReplayTest : public ::testing::Test {
protected:
    // Replays the records and waits for the end of the file; the engine is not stopped.
    void Replay(const PcapWriter& writer, std::size_t cutBytes = 0)
    {
        const auto path = scratch.Dir() / "replay.pcap";
        writer.Write(path, cutBytes);
        CaptureEnvironment environment;
        environment.packetStore = &scratch.Folder();
        environment.replayFile = path.string();
        environment.makeStage = [this] { return std::make_unique<RejectingStage>(seen); };
        // The scroll flag is copied into the engine between construction and Start, so the first
        // row already carries it. A test that changes autoScroll after calling Replay would have
        // no effect on the rows.
        engine = std::make_unique<CCaptureEngine>(scratch.Sink(), environment);
        engine->m_autoScroll = autoScroll;
        ASSERT_EQ(engine->Start(0, kReceiveAll, 0), 1) << engine->LastError();
        ASSERT_TRUE(scratch.Sink().WaitForEnd());
    }

    // Members are destroyed in reverse order, so the engine goes first, while the sink, the store
    // and the counter it refers to still exist. Keep engine declared last.
    EngineScratch scratch;
    std::atomic<int> seen{0};
    bool autoScroll = true;
    std::unique_ptr<CCaptureEngine> engine;
};

}  // namespace

TEST_F(ReplayTest, ListsRowsInOrderWithTheirTextsAndStoresEachDatagram)
{
    const std::string udp = MakeIpv4(17, "192.0.2.10", "192.0.2.20", 40);
    const std::string tcp = MakeIpv4(6, "198.51.100.1", "198.51.100.2", 60);
    const std::string icmp = MakeIpv4(1, "203.0.113.5", "203.0.113.6", 28);
    PcapWriter writer(101);
    // The record's fraction is in microseconds: 250001 must come back as 250001000 nanoseconds,
    // and the record added without a fraction as 0.
    writer.Add(udp, 1072015509, 250001);
    writer.Add(tcp, 1072015510);
    writer.Add(icmp, 1072101600, 999999);
    autoScroll = false;
    Replay(writer);

    const auto rows = scratch.Sink().Rows();
    ASSERT_EQ(rows.size(), 3u);
    const std::string sources[] = {"192.0.2.10", "198.51.100.1", "203.0.113.5"};
    const std::string destinations[] = {"192.0.2.20", "198.51.100.2", "203.0.113.6"};
    const std::string protocols[] = {"17", "6", "1"};
    const std::time_t times[] = {1072015509, 1072015510, 1072101600};
    const long nanoseconds[] = {250001000, 0, 999999000};
    const std::string bytes[] = {udp, tcp, icmp};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].number, i + 1);
        EXPECT_EQ(rows[i].texts.time, EngineScratch::TimeText(times[i]));
        EXPECT_EQ(EngineScratch::ProtocolNumberOf(rows[i].texts.protocol), protocols[i]);
        EXPECT_EQ(rows[i].texts.source, sources[i]);
        EXPECT_EQ(rows[i].texts.destination, destinations[i]);
        EXPECT_FALSE(rows[i].autoScroll);
        // A stored datagram is looked up by a name built from the row's number and time text, so
        // this also checks that both agree between the row and the store.
        EXPECT_EQ(scratch.Folder().ReadDatagram(EngineScratch::StoredName(i + 1, rows[i].texts.time)), bytes[i]);
        // The record's own time is kept with the bytes, to the nanosecond it came with.
        const auto stored = scratch.Folder().ReadStoredDatagram(EngineScratch::StoredName(i + 1, rows[i].texts.time));
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->when.tv_sec, times[i]);
        EXPECT_EQ(stored->when.tv_nsec, nanoseconds[i]);
    }
    EXPECT_EQ(scratch.StoredFiles().size(), 3u);
    EXPECT_EQ(seen.load(), 3);
    // The lengths are the IPv4 total lengths of the three datagrams, 128 bytes together; the
    // file's record headers are not counted.
    EXPECT_EQ(engine->ReceivedBytes(), 40u + 60u + 28u);
    const auto ends = scratch.Sink().Ends();
    ASSERT_EQ(ends.size(), 1u);
    // A replay that reaches the end of its file reports one end that is not a failure, and its
    // thread finishes without Stop being called.
    EXPECT_FALSE(ends[0].failed);
    EXPECT_FALSE(engine->IsThreadRunning());
}

TEST_F(ReplayTest, EveryLinkTypeGivesTheSameRows)
{
    const std::string udp = MakeIpv4(17, "10.9.8.7", "10.9.8.6", 33);
    struct LinkCase {
        std::uint32_t linkType;
        std::string frame;
        std::string skipped;  // a frame without IPv4
    };
    // Each case wraps the same 33-byte datagram in another link header, next to a frame of that
    // link type that carries no IPv4. The Ethernet case adds a VLAN tag (0x8100), so the parser
    // has to step over it to reach the real type.
    const LinkCase cases[] = {
        {101, udp, std::string(40, '\x60')},
        {DLT_EN10MB, MakeEthernet(udp, 0x0800, {0x8100}), MakeEthernet(std::string(28, '\1'), 0x0806)},
        {DLT_LINUX_SLL, MakeSll(udp, 0x0800), MakeSll(std::string(40, '\x60'), 0x86dd)},
        {DLT_LINUX_SLL2, MakeSll2(udp, 0x0800), MakeSll2(std::string(40, '\x60'), 0x86dd)},
        {DLT_NULL, MakeNull(udp, 2, false), MakeNull(std::string(40, '\x60'), 24, false)},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.linkType);
        // A scratch of its own gives each case an empty sink, so the single row expected below can
        // only come from this link type. It is declared before the engine and so outlives it.
        EngineScratch local;
        PcapWriter writer(c.linkType);
        // The frame without IPv4 goes first: the reader has to pass over it and carry on, not stop
        // there.
        writer.Add(c.skipped, 1);
        writer.Add(c.frame, 2);
        writer.Write(local.Dir() / "link.pcap");
        CaptureEnvironment environment;
        environment.replayFile = (local.Dir() / "link.pcap").string();
        CCaptureEngine linkEngine(local.Sink(), environment);
        ASSERT_EQ(linkEngine.Start(0, kReceiveAll, 0), 1) << linkEngine.LastError();
        ASSERT_TRUE(local.Sink().WaitForEnd());
        const auto rows = local.Sink().Rows();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].texts.source, "10.9.8.7");
        EXPECT_EQ(rows[0].texts.destination, "10.9.8.6");
        // Only the datagram's 33 bytes count. Neither the link header nor the skipped frame adds
        // to the total.
        EXPECT_EQ(linkEngine.ReceivedBytes(), 33u);
    }
}

TEST_F(ReplayTest, LargestDatagramThenAShortOneShowsNoFieldBeyondItsEnd)
{
    // 65535 is the largest value the 16-bit total length field can hold, so this record fills as
    // much of the receive buffer as an IPv4 datagram can.
    const std::string largest = MakeIpv4(17, "10.1.2.3", "10.4.5.6", 65535);
    // 14 bytes under a total length of 20: the source's last two bytes and the destination lie
    // beyond the end, where the buffer still held the largest datagram's bytes.
    const std::string shortest = MakeIpv4(6, "10.7.8.9", "10.7.8.10", 20).substr(0, 14);
    PcapWriter writer(101);
    writer.Add(largest, 100);
    writer.Add(shortest, 101);
    Replay(writer);

    const auto rows = scratch.Sink().Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].texts.destination, "10.4.5.6");
    EXPECT_EQ(rows[1].texts.source, "");
    EXPECT_EQ(rows[1].texts.destination, "");
    // The protocol byte at offset 9 lies within the 14 bytes present, so it is still shown
    // although both addresses are left empty.
    EXPECT_EQ(EngineScratch::ProtocolNumberOf(rows[1].texts.protocol), "6");
    EXPECT_EQ(scratch.Folder().ReadDatagram(EngineScratch::StoredName(1, rows[0].texts.time)), largest);
    EXPECT_EQ(scratch.Folder().ReadDatagram(EngineScratch::StoredName(2, rows[1].texts.time)), shortest);
    // The second datagram counts with the 14 bytes that were captured, not with the 20 its header
    // claims.
    EXPECT_EQ(engine->ReceivedBytes(), 65535u + 14u);
}

// The cap text also shows how leniently the setting is read: a leading blank, a plus sign and a
// trailing letter still give 1, the same cap as the plain "1" used in other tests.
TEST_F(ReplayTest, RejectedDatagramsAddNoRowNoFileButCountTowardsThePurge)
{
    // A cap of 1,000,000 bytes: rejected datagrams of 60,000 bytes fill the counter, the accepted
    // 17th datagram triggers the purge of everything stored before it (its own file, the newest,
    // stays), and counting starts again.
    scratch.Settings().SetString(SettingKey::kTempFileMaxSZ, " +1x");
    PcapWriter writer(101);
    writer.Add(MakeIpv4(17, "10.0.0.1", "10.0.0.2", 60000), 1);  // row 1, stored
    for (int i = 0; i < 15; ++i)
        writer.Add(MakeIpv4(200, "10.0.0.1", "10.0.0.3", 60000), 2);  // rejected
    // Sixteen datagrams make 960,000 bytes, and this one lifts the sum to 1,020,000. If rejected
    // datagrams were left out, the three accepted ones would reach only 180,000 and row 1's file
    // would remain.
    writer.Add(MakeIpv4(17, "10.0.0.1", "10.0.0.4", 60000), 3);  // row 2: 1,020,000 bytes counted -> purge of row 1
    writer.Add(MakeIpv4(17, "10.0.0.1", "10.0.0.5", 60000), 4);  // row 3, stored after the purge
    Replay(writer);

    const auto rows = scratch.Sink().Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].texts.destination, "10.0.0.4");
    EXPECT_EQ(seen.load(), 18);
    EXPECT_EQ(engine->ReceivedBytes(), 18u * 60000u);
    // The names also show that rejected datagrams use up no row numbers: the second accepted
    // datagram is number 2 although fifteen others came between.
    EXPECT_EQ(scratch.StoredFiles(), (std::vector<std::string>{EngineScratch::StoredName(2, rows[1].texts.time),
                                                               EngineScratch::StoredName(3, rows[2].texts.time)}));
}

TEST(EngineTempFiles, FilesThePurgesDeleteAreNeverWritten)
{
    // A cap of 1,000,000 bytes and datagrams of 20,000: every 50th purges everything older than
    // itself. Only the last row's file is left, and it is the only file ever written.
    EngineScratch scratch;
    scratch.Settings().SetString(SettingKey::kTempFileMaxSZ, "1");
    // Declared before the folder because the folder's callback adds to it through a reference.
    std::atomic<int> writes{0};
    TempWriterOptions options;
    options.beforeWrite = [&](const std::string&) { ++writes; };
    // The write callback has to be given when the store is built, so this test uses its own store
    // on the scratch's temporary directory and leaves scratch.Folder() aside.
    PacketStore folder((scratch.Dir() / "tmp").string(), options);
    PcapWriter writer(101);
    // 50 datagrams of 20,000 bytes reach the cap exactly, so 300 rows make six purges and the last
    // row triggers the sixth. With a count that is not a multiple of 50, more than one file would
    // be left.
    constexpr int kRows = 300;
    for (int i = 0; i < kRows; ++i)
        writer.Add(MakeIpv4(17, "10.0.0.1", "10.0.0.2", 20000), static_cast<std::uint32_t>(1072915200 + i));
    const auto path = scratch.Dir() / "replay.pcap";
    writer.Write(path);
    CaptureEnvironment environment;
    environment.packetStore = &folder;
    environment.replayFile = path.string();
    CCaptureEngine engine(scratch.Sink(), environment);
    ASSERT_EQ(engine.Start(0, kReceiveAll, 0), 1) << engine.LastError();
    ASSERT_TRUE(scratch.Sink().WaitForEnd());
    const auto rows = scratch.Sink().Rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRows));
    // Nobody waits for the store: once it has been quiet, the last file is on disk by itself.
    const std::string last = EngineScratch::StoredName(kRows, rows.back().texts.time);
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(folder.GetTempFolder() + last); }));
    // WaitIdle comes only after the file has appeared, otherwise the check above would not show
    // that the store writes it unprompted.
    folder.WaitIdle();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.GetTempFolder()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{last});
    EXPECT_EQ(writes.load(), 1);
    EXPECT_EQ(engine.FailedTempWrites(), 0u);
}

TEST_F(ReplayTest, TempFileOffStoresNothingAndNeverPurges)
{
    scratch.Settings().SetBool(SettingKey::kTempFile, false);
    scratch.Settings().SetString(SettingKey::kTempFileMaxSZ, "1");
    // A file left from before must survive: no purge runs while storing is off.
    const std::string oldBytes("\x45\0\0\x04", 4);
    ASSERT_TRUE(scratch.Folder().StoreDatagram("old", Datagram(oldBytes)));
    PcapWriter writer(101);
    // Twenty datagrams of 60,000 bytes make 1,200,000, beyond the cap of 1,000,000, so with
    // storing switched on the 17th would have triggered a purge.
    for (int i = 0; i < 20; ++i)
        writer.Add(MakeIpv4(17, "10.0.0.1", "10.0.0.2", 60000), 1);
    Replay(writer);
    EXPECT_EQ(scratch.Sink().Rows().size(), 20u);
    EXPECT_EQ(scratch.StoredFiles(), std::vector<std::string>{"old"});
}

TEST_F(ReplayTest, TruncatedFileEndsFailedAndKeepsTheRowsRead)
{
    PcapWriter writer(101);
    for (int i = 0; i < 3; ++i)
        writer.Add(MakeIpv4(17, "10.0.0.1", "10.0.0.2", 100), 1);
    // Cutting 30 bytes leaves the third record with 70 of its 100 bytes, so two whole records are
    // listed before the reader meets the damage.
    Replay(writer, 30);
    EXPECT_EQ(scratch.Sink().Rows().size(), 2u);
    const auto ends = scratch.Sink().Ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].failed);
    EXPECT_NE(ends[0].message.find("truncated"), std::string::npos) << ends[0].message;
    // The two states differ: m_running is true after a successful Start and false after Stop,
    // while IsThreadRunning tells whether the thread is still there. After a source failure only
    // the second has changed.
    EXPECT_TRUE(engine->m_running.load()) << "a source failure leaves m_running as it was";
    EXPECT_FALSE(engine->IsThreadRunning());
}

TEST_F(ReplayTest, UnreadableReplayFileFailsTheStart)
{
    CaptureEnvironment environment;
    environment.replayFile = (scratch.Dir() / "missing.pcap").string();
    CCaptureEngine failing(scratch.Sink(), environment);
    failing.Stop();  // harmless before any start
    // Taken after the engine is built, so the comparison covers only what the failed Start opened
    // and had to close again.
    const std::size_t before = OpenDescriptorCount();
    EXPECT_EQ(failing.Start(0, kReceiveAll, 0), 0);
    EXPECT_EQ(OpenDescriptorCount(), before);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // reason after the colon open.
    EXPECT_EQ(failing.LastError().rfind("cannot read capture file " + environment.replayFile + ": ", 0), 0u)
        << failing.LastError();
    EXPECT_FALSE(failing.m_running.load());
    EXPECT_FALSE(failing.IsThreadRunning());
    failing.Stop();
    failing.Stop();
    // A failed Start is reported through its return value and LastError alone; the sink hears of
    // no end because no capture began.
    EXPECT_TRUE(scratch.Sink().Ends().empty());
}

TEST_F(ReplayTest, ReplayCanRunAgainAfterItsEnd)
{
    PcapWriter writer(101);
    writer.Add(MakeIpv4(17, "10.0.0.1", "10.0.0.2", 30), 1);
    Replay(writer);
    ASSERT_EQ(engine->Start(0, kReceiveAll, 0), 1) << engine->LastError();
    // The sink already holds the first replay's end, so the test waits for the second row instead.
    // That row is number 2: the same engine carries on its numbering across starts.
    ASSERT_TRUE(scratch.Sink().WaitForRows([](const auto& rows) { return rows.size() == 2; }));
    StopPromptly(*engine);
    EXPECT_EQ(scratch.Sink().Rows()[1].number, 2u);
}

namespace {

// Fixture for live capture between the two network namespaces A and B. Its environment names no
// replay file, so Start opens a real capture; tests call it inside A and send from B.
class LiveEngineTest : public NetnsTest {
protected:
    CaptureEnvironment Environment()
    {
        CaptureEnvironment environment;
        environment.packetStore = &scratch.Folder();
        return environment;
    }

    EngineScratch scratch;
};

}  // namespace

TEST_F(LiveEngineTest, CapturesTrafficFromThePeerIntoRowsAndFiles)
{
    CCaptureEngine engine(scratch.Sink(), Environment());
    const int index = IndexOfA();
    ASSERT_GE(index, 0);
    // The result is carried out of the lambda because a fatal assertion inside it would leave only
    // the lambda, and the test would go on.
    int started = 0;
    // The receive thread starts inside A and stays there.
    Ns().Run(Side::A, [&] { started = engine.Start(0, kReceiveAll, index); });
    ASSERT_EQ(started, 1) << engine.LastError();
    EXPECT_TRUE(engine.m_running.load());

    std::unique_ptr<TcpListener> listener;
    Ns().Run(Side::A, [&] { listener = std::make_unique<TcpListener>(A()); });
    ASSERT_TRUE(listener->Ok());
    Ns().Run(Side::B, [&] {
        EXPECT_TRUE(SendUdp(A(), 5555, "hello"));
        EXPECT_TRUE(ConnectTcp(A(), listener->Port(), "tcp data"));
        EXPECT_TRUE(SendIcmpEcho(A(), 0x4856, 1));
    });
    // Rows are searched by addresses and protocol, not by position, since A's own replies and
    // other traffic on the link may be listed as well.
    auto fromB = [&](const std::vector<RecordingRowSink::Row>& rows, const std::string& protocol) {
        return std::find_if(rows.begin(), rows.end(), [&](const RecordingRowSink::Row& row) {
            return row.texts.source == B() && row.texts.destination == A() &&
                   EngineScratch::ProtocolNumberOf(row.texts.protocol) == protocol;
        });
    };
    ASSERT_TRUE(scratch.Sink().WaitForRows([&](const auto& rows) {
        return fromB(rows, "17") != rows.end() && fromB(rows, "6") != rows.end() && fromB(rows, "1") != rows.end();
    }));
    StopPromptly(engine);
    EXPECT_FALSE(engine.IsThreadRunning());
    EXPECT_TRUE(scratch.Sink().Ends().empty()) << "a stopped live capture ends quietly";

    // Taken after the stop, so no further row can arrive and the number of files can be compared
    // with the number of rows.
    const auto rows = scratch.Sink().Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].number, i + 1);
    const auto udp = fromB(rows, "17");
    const auto stored = scratch.Folder().ReadDatagram(EngineScratch::StoredName(udp->number, udp->texts.time));
    ASSERT_TRUE(stored);
    // 20 bytes of IPv4 header, 8 of UDP header and the 5 of "hello" make 33, so the payload begins
    // at offset 28.
    EXPECT_EQ(stored->size(), 33u);
    EXPECT_EQ(stored->substr(28), "hello");
    EXPECT_EQ(static_cast<unsigned char>((*stored)[9]), 17);
    EXPECT_EQ(scratch.StoredFiles().size(), rows.size());
    EXPECT_GE(engine.ReceivedBytes(), 33u);
}

TEST_F(LiveEngineTest, ProtocolFilterReachesTheRows)
{
    CCaptureEngine engine(scratch.Sink(), Environment());
    const int index = IndexOfA();
    int started = 0;
    Ns().Run(Side::A, [&] { started = engine.Start(17, kReceiveAll, index); });
    ASSERT_EQ(started, 1) << engine.LastError();
    Ns().Run(Side::B, [&] {
        // The echo is sent before the UDP datagram, so by the time the UDP row appears an
        // unfiltered echo would normally have been listed too.
        EXPECT_TRUE(SendIcmpEcho(A(), 0x4856, 2));
        EXPECT_TRUE(SendUdp(A(), 5556, "after the echo"));
    });
    ASSERT_TRUE(scratch.Sink().WaitForRows([&](const auto& rows) {
        return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.texts.source == B(); });
    }));
    StopPromptly(engine);
    for (const auto& row : scratch.Sink().Rows())
        EXPECT_EQ(EngineScratch::ProtocolNumberOf(row.texts.protocol), "17");
}

TEST_F(LiveEngineTest, SecondStartKeepsTheOneThreadAndStopEndsABlockedReceive)
{
    CCaptureEngine engine(scratch.Sink(), Environment());
    const int index = IndexOfA();
    Ns().Run(Side::A, [&] {
        ASSERT_EQ(engine.Start(200, kReceiveAll, index), 1) << engine.LastError();  // protocol 200 never arrives
        // The baselines are read after the first Start. The later calls must return 1 without
        // adding a thread or descriptor, even when they ask for another protocol and receive mode.
        const std::size_t threads = ThreadCount();
        const std::size_t descriptors = OpenDescriptorCount();
        EXPECT_EQ(engine.Start(200, kReceiveAll, index), 1);
        EXPECT_EQ(engine.Start(0, kReceiveMulticast, index), 1);
        EXPECT_EQ(ThreadCount(), threads);
        EXPECT_EQ(OpenDescriptorCount(), descriptors);
    });
    EXPECT_TRUE(engine.IsThreadRunning());
    StopPromptly(engine);  // the thread waits in its receive: nothing arrives
    EXPECT_FALSE(engine.IsThreadRunning());
    EXPECT_FALSE(engine.m_running.load());
    EXPECT_TRUE(scratch.Sink().Rows().empty());
    StopPromptly(engine);
}

TEST_F(LiveEngineTest, IndexOutsideTheListFailsWithoutLeavingASocket)
{
    CCaptureEngine engine(scratch.Sink(), Environment());
    Ns().Run(Side::A, [&] {
        const int count = static_cast<int>(LocalIPv4Addresses().size());
        // The first index past the end of the address list and a negative one cover both sides of
        // the valid range.
        for (int index : {count, -1}) {
            const std::size_t before = OpenDescriptorCount();
            EXPECT_EQ(engine.Start(0, kReceiveAll, index), 0);
            EXPECT_EQ(OpenDescriptorCount(), before);
            EXPECT_EQ(engine.LastError(), "interface index " + std::to_string(index) + " has no IPv4 address");
            EXPECT_FALSE(engine.m_running.load());
            EXPECT_FALSE(engine.IsThreadRunning());
        }
    });
    engine.Stop();
}

TEST_F(LiveEngineTest, TheHelpersDeathEndsTheCaptureWithItsReasonAndItCanBeStartedAgain)
{
    CCaptureEngine engine(scratch.Sink(), Environment());
    const int index = IndexOfA();
    int started = 0;
    Ns().Run(Side::A, [&] { started = engine.Start(0, kReceiveAll, index); });
    ASSERT_EQ(started, 1) << engine.LastError();
    // The helper is a child process of the test, so it can be found by parent; exactly one must
    // exist before it is killed, or the signal could hit another child.
    const std::vector<pid_t> helpers = ChildrenOf(::getpid());
    ASSERT_EQ(helpers.size(), 1u) << "one capture helper per capture";
    ASSERT_EQ(::kill(helpers.front(), SIGKILL), 0);
    ASSERT_TRUE(Eventually([&] { return !scratch.Sink().Ends().empty(); }));
    const auto ends = scratch.Sink().Ends();
    EXPECT_TRUE(ends.front().failed);
    EXPECT_EQ(ends.front().message, "the capture helper ended (killed by signal 9); start the capture again");

    // Start is called again without a Stop in between: a capture that ended by failure does not
    // block the next one.
    Ns().Run(Side::A, [&] { started = engine.Start(0, kReceiveAll, index); });
    ASSERT_EQ(started, 1) << engine.LastError();
    Ns().Run(Side::B, [&] { EXPECT_TRUE(SendUdp(A(), 5561, "again")); });
    EXPECT_TRUE(scratch.Sink().WaitForRows([&](const auto& rows) {
        return std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.texts.source == B(); });
    }));
    StopPromptly(engine);
    EXPECT_TRUE(ChildrenOf(::getpid()).empty()) << "the stop ended and reaped the helper";
}
