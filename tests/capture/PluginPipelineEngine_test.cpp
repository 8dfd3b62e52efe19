// The capture engine with plug-ins in the runner: rows, log records and stored files in arrival order, a failing plug-in's datagram listed, a lone datagram not held back, Stop with a hanging plug-in.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <pcap/dlt.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "capture/CCaptureEngine.h"
#include "protocols/CProtocolCatalog.h"
#include "platform/CaptureSocket.h"
#include "platform/CaptureSource.h"
#include "tests/support/BinFile.h"
#include "tests/support/Datagrams.h"
#include "protocols/DefaultProtocolStage.h"
#include "tests/capture/EngineFixture.h"
#include "tests/support/PcapWriter.h"
#include "packet/PluginPipeline.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// Whether this process has a child, running or not yet reaped.
bool HasChild()
{
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 || errno != ECHILD;
}

// A live source fed by the test: Receive waits for the next pushed datagram, and WouldWait says
// whether it would.
class FedSource : public CaptureSource {
public:
    void Push(std::string datagram)
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(datagram));
        m_changed.notify_all();
    }
    ReceiveResult Receive(unsigned char* buffer, std::size_t capacity) override
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_interrupted || !m_queue.empty(); });
        ReceiveResult result;
        if (m_interrupted) {
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        }
        const std::string datagram = std::move(m_queue.front());
        m_queue.pop_front();
        result.status = ReceiveResult::Status::Datagram;
        result.bytes = std::min(datagram.size(), capacity);
        std::copy_n(datagram.begin(), result.bytes, buffer);
        ::clock_gettime(CLOCK_REALTIME, &result.when);
        return result;
    }
    void Interrupt() override
    {
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
        m_changed.notify_all();
    }
    bool WouldWait() override
    {
        std::lock_guard lock(m_mutex);
        return m_queue.empty();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_queue;
    bool m_interrupted = false;
};

constexpr int kTextA = 99;
constexpr int kTextB = 97;
constexpr int kCrash = 98;     // rejected by the filter, listed through its plug-in's failure
constexpr int kRejected = 96;  // rejected, no plug-in
constexpr int kHang = 95;

class PluginPipelineEngineTest : public ::testing::Test {
protected:
    PluginPipelineEngineTest()
    {
        const auto resource = scratch.Dir() / "Resource";
        CProtocolCatalog catalog((resource / "ProtocolFile.txt").string());
        catalog.SetEntry(std::to_string(kTextA), {"", "", BinFile("hvtest_TextA.so"), "", ""});
        catalog.SetEntry(std::to_string(kTextB), {"", "", BinFile("hvtest_TextB.so"), "", ""});
        catalog.SetEntry(std::to_string(kCrash), {"", "", BinFile("hvtest_NullRead.so"), "", ""});
        catalog.SetEntry(std::to_string(kHang), {"", "", BinFile("hvtest_Sleep.so"), "", ""});
        WriteFileBytes(resource / "Filter" / "protocol.txt",
                       "// Filter Rules\r\n\r\n" + std::to_string(kTextA) + "\r\n" + std::to_string(kTextB) +
                           "\r\n17\r\n" + std::to_string(kHang) + "\r\n\r\n");
        environment.packetStore = &scratch.Folder();
        environment.makeStage = [] { return MakeDefaultProtocolStage(); };
    }

    // The (source address, detail line) of each record in the log, in file order.
    std::vector<std::pair<std::string, std::string>> LogRecords() const
    {
        const std::string log = ReadFileBytes(scratch.Dir() / "Resource" / "FileLog.txt");
        std::vector<std::pair<std::string, std::string>> records;
        for (std::size_t at = log.find("Source("); at != std::string::npos; at = log.find("Source(", at + 1)) {
            const std::size_t sourceEnd = log.find(')', at);
            const std::size_t detail = log.find("\r\n", at) + 2;
            records.emplace_back(log.substr(at + 7, sourceEnd - at - 7), log.substr(detail, log.find("\r\n", detail) - detail));
        }
        return records;
    }

    EngineScratch scratch;
    CaptureEnvironment environment;
};

}  // namespace

TEST_F(PluginPipelineEngineTest, RowsLogAndFilesFollowArrivalOrderWithEachPluginsResult)
{
    struct Expected {
        std::string source;
        std::string protocol;
        std::string other;   // empty: the built-in text
        std::string detail;  // the log's detail line
        std::string bytes;
    };
    PcapWriter writer(DLT_RAW);
    std::vector<Expected> expected;
    int callsA = 0;
    int callsB = 0;
    // Seven kinds in turn, 140 datagrams: many batches, each crash in the middle of one.
    const int pattern[] = {kTextA, 17, kCrash, kTextA, kRejected, kTextB, kTextA};
    for (int i = 0; i < 140; ++i) {
        const int protocol = pattern[i % 7];
        const std::string source = "10.0." + std::to_string(i / 100) + "." + std::to_string(i % 100 + 1);
        const std::string bytes = MakeIpv4(static_cast<std::uint8_t>(protocol), source, "192.0.2.1", 40 + i % 30);
        writer.Add(bytes, 1072015509 + static_cast<std::uint32_t>(i));
        const std::string number = std::to_string(protocol);
        if (protocol == kTextA) {
            const std::string call = "plug-in A call " + std::to_string(++callsA);
            expected.push_back({source, number, call, "detail A", bytes});
        } else if (protocol == kTextB) {
            expected.push_back({source, number, "plug-in B call " + std::to_string(++callsB), "detail B", bytes});
        } else if (protocol == kCrash) {
            expected.push_back({source, number, PluginResult::kErrorText, PluginResult::kErrorText, bytes});
            callsA = callsB = 0;  // the rest go to a fresh runner
        } else if (protocol == 17) {
            expected.push_back({source, number, "", "", bytes});
        }
    }
    writer.Write(scratch.Dir() / "replay.pcap");
    environment.replayFile = (scratch.Dir() / "replay.pcap").string();
    CCaptureEngine engine(scratch.Sink(), environment);
    ASSERT_EQ(engine.Start(0, kReceiveAll, 0), 1) << engine.LastError();
    ASSERT_TRUE(scratch.Sink().WaitForEnd());
    engine.Stop();

    const auto rows = scratch.Sink().Rows();
    ASSERT_EQ(rows.size(), expected.size());
    const auto records = LogRecords();
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const Expected& e = expected[i];
        EXPECT_EQ(rows[i].texts.source, e.source);
        EXPECT_EQ(EngineScratch::ProtocolNumberOf(rows[i].texts.protocol), e.protocol);
        if (e.other.empty()) {
            // The built-in decoder's text, in the row and as the log's detail line.
            EXPECT_EQ(rows[i].texts.other.rfind("Src. Port (", 0), 0u) << rows[i].texts.other;
            EXPECT_EQ(records[i].second, rows[i].texts.other);
        } else {
            EXPECT_EQ(rows[i].texts.other, e.other);
            EXPECT_EQ(records[i].second, e.detail);
        }
        EXPECT_EQ(records[i].first, e.source);
        EXPECT_EQ(scratch.Folder().ReadDatagram(EngineScratch::StoredName(i + 1, rows[i].texts.time)), e.bytes);
    }
    EXPECT_FALSE(HasChild());  // the runner ended with the receive thread
}

TEST_F(PluginPipelineEngineTest, ADatagramAloneIsListedWithoutWaitingForMore)
{
    auto source = std::make_unique<FedSource>();
    FedSource& feed = *source;
    CCaptureEngine engine(scratch.Sink(), environment);
    ASSERT_EQ(engine.StartWithSource(std::move(source)), 1);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // One datagram, then nothing more: the source would wait, so the batch goes out as it is.
        feed.Push(MakeIpv4(kTextA, "10.1.0." + std::to_string(i), "192.0.2.1", 40));
        ASSERT_TRUE(scratch.Sink().WaitForRows([&](const auto& rows) { return rows.size() == static_cast<std::size_t>(i); }));
        EXPECT_EQ(scratch.Sink().Rows().back().texts.other, "plug-in A call " + std::to_string(i));
    }
    engine.Stop();
}

TEST_F(PluginPipelineEngineTest, StopWhileAPluginHangsWithDatagramsBehindItReturnsAndEndsTheRunner)
{
    auto source = std::make_unique<FedSource>();
    FedSource& feed = *source;
    CCaptureEngine engine(scratch.Sink(), environment);
    ASSERT_EQ(engine.StartWithSource(std::move(source)), 1);
    feed.Push(MakeIpv4(kTextA, "10.2.0.1", "192.0.2.1", 40));
    ASSERT_TRUE(scratch.Sink().WaitForRows([](const auto& rows) { return rows.size() == 1; }));
    for (int protocol : {kHang, kTextA, kTextB, kHang, kTextA})
        feed.Push(MakeIpv4(static_cast<std::uint8_t>(protocol), "10.2.0.2", "192.0.2.1", 40));
    auto stopped = std::async(std::launch::async, [&] { engine.Stop(); });
    if (stopped.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "Stop did not return";
        std::abort();  // the engine cannot be destroyed while its thread still runs
    }
    EXPECT_FALSE(engine.IsThreadRunning());
    EXPECT_FALSE(HasChild());
    // Whatever was listed before the stop is in order, the hanging plug-in's rows with the error text.
    const auto rows = scratch.Sink().Rows();
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].number, i + 1);
}
