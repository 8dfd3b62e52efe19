// The plug-in runner's pipeline: batches keep arrival order, a crash or hang mid-batch costs only its datagram, the copies, a full ring, ending while a batch is out, a filled batch taken without Flush.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocols/CProtocolCatalog.h"
#include "packet/PluginPipeline.h"
#include "protocols/RunnerPluginCaller.h"
#include "tests/support/BinFile.h"
#include "tests/support/ChildExists.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatagram.h"

namespace {

// What came out for one datagram, as one text: the summary, "unchanged" or "failed".
std::string Describe(const PluginResult& result)
{
    switch (result.kind) {
    case PluginResult::Kind::Unchanged:
        return "unchanged";
    case PluginResult::Kind::Failed:
        return "failed";
    case PluginResult::Kind::Texts:
        break;
    }
    return result.summary + " / " + result.detail;
}

constexpr std::chrono::milliseconds kTestDeadline{300};
constexpr int kTextA = 99;
constexpr int kTextB = 98;
constexpr int kNoPlugin = 17;
constexpr int kFaulty = 97;

class PluginRunnerPipelineTest : public ::testing::Test {
protected:
    PluginRunnerPipelineTest()
    {
        SetDll(kTextA, BinFile("hvtest_TextA.so"));
        SetDll(kTextB, BinFile("hvtest_TextB.so"));
        m_host = std::make_unique<RunnerPluginCaller>(BinFile("halvern-plugin-runner"), CProtocolCatalog(CatalogPath()),
                                                      kTestDeadline);
        m_pipeline = m_host->Pipeline();
    }

    std::string CatalogPath() const { return (m_dir / "ProtocolFile.txt").string(); }
    void SetDll(int protocol, const std::string& dll) const
    {
        CProtocolCatalog(CatalogPath()).SetEntry(std::to_string(protocol), {"", "", dll, "", ""});
    }
    // Adds one datagram of each protocol in turn, all before any result is taken (nothing is
    // handed on before a batch fills or Flush), then takes every result in order.
    std::vector<std::string> RunBatch(const std::vector<int>& protocols)
    {
        for (int protocol : protocols)
            EXPECT_EQ(m_pipeline->Add(TestDatagram(protocol, 40).View()), PluginPipeline::Added::Added);
        m_pipeline->Flush();
        return TakeAll();
    }
    std::vector<std::string> TakeAll()
    {
        std::vector<std::string> results;
        while (m_pipeline->Size() > 0) {
            PluginResult result;
            Datagram copy;
            m_pipeline->Front(result, copy);
            results.push_back(Describe(result));
            m_pipeline->Pop();
        }
        return results;
    }

    TempDir m_dir;
    std::unique_ptr<RunnerPluginCaller> m_host;
    PluginPipeline* m_pipeline = nullptr;
};

std::string A(int call)
{
    return "plug-in A call " + std::to_string(call) + " / detail A";
}
std::string B(int call)
{
    return "plug-in B call " + std::to_string(call) + " / detail B";
}

}  // namespace

TEST_F(PluginRunnerPipelineTest, ResultsComeOutInArrivalOrderAcrossBatches)
{
    ASSERT_NE(m_pipeline, nullptr);
    // Alone and with nothing in the pipeline, a datagram without plug-in is not taken at all.
    EXPECT_EQ(m_pipeline->Add(TestDatagram(kNoPlugin, 40).View()), PluginPipeline::Added::NotNeeded);
    EXPECT_EQ(m_pipeline->Size(), 0u);
    EXPECT_EQ(m_host->RunnerPid(), 0);

    // More than a batch: the first ones are handed on while later ones are still being added.
    std::vector<int> protocols;
    std::vector<std::string> expected;
    int callsA = 0;
    int callsB = 0;
    for (int i = 0; i < 40; ++i) {
        const int protocol = i % 5 == 1 ? kNoPlugin : i % 3 == 0 ? kTextB : kTextA;
        protocols.push_back(protocol);
        if (protocol == kNoPlugin)
            expected.push_back("unchanged");
        else if (protocol == kTextA)
            expected.push_back("plug-in A call " + std::to_string(++callsA) + " / detail A");
        else
            expected.push_back("plug-in B call " + std::to_string(++callsB) + " / detail B");
    }
    EXPECT_EQ(RunBatch(protocols), expected);
    EXPECT_GT(m_host->RunnerPid(), 0);
}

TEST_F(PluginRunnerPipelineTest, AFaultMidBatchCostsOnlyItsDatagramAndTheRestGoToAFreshRunner)
{
    struct FaultCase {
        const char* name;
        const char* plugin;
    };
    const std::vector<FaultCase> cases = {
        {"null-pointer read", "hvtest_NullRead.so"},
        {"abort", "hvtest_Abort.so"},
        {"sleeps forever", "hvtest_Sleep.so"},
        {"endless loop", "hvtest_Spin.so"},
        {"writes into the buffer", "hvtest_BufferWrite.so"},
        {"throws", "hvtest_ThrowStd.so"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetDll(kFaulty, BinFile(c.plugin));
        m_host = std::make_unique<RunnerPluginCaller>(BinFile("halvern-plugin-runner"), CProtocolCatalog(CatalogPath()),
                                                      kTestDeadline);
        m_pipeline = m_host->Pipeline();
        const bool kills = std::string(c.plugin) != "hvtest_ThrowStd.so";
        // The runner is there before the batch.
        EXPECT_EQ(RunBatch({kTextA, kNoPlugin}), (std::vector<std::string>{A(1), "unchanged"}));
        const pid_t before = m_host->RunnerPid();
        ASSERT_GT(before, 0);
        // After a crash or hang the rest of the batch goes to a fresh runner, whose plug-ins count
        // from 1 again; an exception leaves the runner as it is.
        const std::vector<std::string> expected = {A(2), B(1), "unchanged", A(3), "failed",
                                                   kills ? A(1) : A(4), "unchanged", kills ? B(1) : B(2)};
        EXPECT_EQ(RunBatch({kTextA, kTextB, kNoPlugin, kTextA, kFaulty, kTextA, kNoPlugin, kTextB}), expected);
        if (kills) {
            EXPECT_FALSE(ChildExists(before));  // killed and reaped, no zombie left
            EXPECT_NE(m_host->RunnerPid(), before);
        } else {
            EXPECT_EQ(m_host->RunnerPid(), before);
        }
        // Each datagram of the faulty plug-in fails on its own, one after the other.
        EXPECT_EQ(RunBatch({kFaulty, kFaulty, kTextB}),
                  (std::vector<std::string>{"failed", "failed", kills ? B(1) : B(3)}));
    }
}

TEST_F(PluginRunnerPipelineTest, EachDatagramSeesTheCatalogueAsItWasWhenItWasAdded)
{
    EXPECT_EQ(m_pipeline->Add(TestDatagram(kTextA, 40).View()), PluginPipeline::Added::Added);
    SetDll(kTextA, BinFile("hvtest_TextB.so"));
    EXPECT_EQ(m_pipeline->Add(TestDatagram(kTextA, 40).View()), PluginPipeline::Added::Added);
    SetDll(kTextA, "");
    EXPECT_EQ(m_pipeline->Add(TestDatagram(kTextA, 40).View()), PluginPipeline::Added::Added);
    SetDll(kTextA, BinFile("hvtest_TextA.so"));
    EXPECT_EQ(m_pipeline->Add(TestDatagram(kTextA, 40).View()), PluginPipeline::Added::Added);
    m_pipeline->Flush();
    // A no longer named by any protocol was unloaded in between, so it counts from 1 again.
    EXPECT_EQ(TakeAll(), (std::vector<std::string>{A(1), B(1), "unchanged", A(1)}));
}

TEST_F(PluginRunnerPipelineTest, AFullRingTakesNoMoreAndEachCopyIsAZeroedReceiveBuffer)
{
    SetDll(kTextA, BinFile("hvtest_Buffer.so"));
    // Lengths that shrink and grow, so a slot reused for a shorter datagram must have been cleared.
    auto lengthOf = [](std::size_t i) { return static_cast<std::uint32_t>(i % 3 == 0 ? 1500 : 20 + i); };
    std::vector<std::string> expected;
    std::size_t added = 0;
    std::size_t taken = 0;
    auto addOne = [&] {
        TestDatagram datagram(kTextA, lengthOf(added));
        datagram.Set(lengthOf(added) - 1, {static_cast<unsigned>(added % 200 + 1)});
        ASSERT_EQ(m_pipeline->Add(datagram.View()), PluginPipeline::Added::Added);
        ++added;
    };
    auto takeOne = [&] {
        PluginResult result;
        Datagram copy;
        m_pipeline->Front(result, copy);
        const std::uint32_t length = lengthOf(taken);
        ASSERT_EQ(copy.Size(), length);
        EXPECT_EQ(copy.Data()[9], kTextA);
        EXPECT_EQ(copy.Data()[length - 1], taken % 200 + 1);
        // The copy lies in a whole receive buffer, zero beyond the datagram.
        unsigned long beyond = 0;
        for (std::uint32_t i = length; i < kReceiveBufferSize; ++i)
            beyond += copy.Data()[i];
        EXPECT_EQ(beyond, 0u);
        const unsigned long inside = 0x45 + kTextA + taken % 200 + 1;
        EXPECT_EQ(result.summary, "len " + std::to_string(length) + " inside " + std::to_string(inside) + " beyond 0");
        m_pipeline->Pop();
        ++taken;
    };
    while (!m_pipeline->Full())
        addOne();
    EXPECT_EQ(m_pipeline->Size(), kRingSlots);
    // Every slot goes round more than once.
    for (int round = 0; round < 3 * static_cast<int>(kRingSlots); ++round) {
        takeOne();
        addOne();
    }
    m_pipeline->Flush();
    while (m_pipeline->Size() > 0)
        takeOne();
    EXPECT_EQ(taken, added);
}

TEST_F(PluginRunnerPipelineTest, EndingTheHostWhileABatchIsOutEndsItsRunner)
{
    SetDll(kFaulty, BinFile("hvtest_Sleep.so"));
    for (int protocol : {kTextA, kFaulty, kTextA, kTextB})
        m_pipeline->Add(TestDatagram(protocol, 40).View());
    m_pipeline->Flush();
    PluginResult result;
    Datagram copy;
    m_pipeline->Front(result, copy);
    EXPECT_EQ(Describe(result), A(1));
    m_pipeline->Pop();
    const pid_t runner = m_host->RunnerPid();
    ASSERT_GT(runner, 0);
    m_host.reset();  // the runner sleeps in a plug-in, with two datagrams behind it
    EXPECT_FALSE(ChildExists(runner));
}

TEST_F(PluginRunnerPipelineTest, ARunnerKilledWhileIdleCostsNoDatagramOfTheNextBatch)
{
    EXPECT_EQ(RunBatch({kTextA}), (std::vector<std::string>{A(1)}));
    const pid_t first = m_host->RunnerPid();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(first), &info, WEXITED | WNOWAIT), 0);  // dead, not reaped
    // Handed to the dead runner, taken by none: the whole batch goes to a fresh one.
    EXPECT_EQ(RunBatch({kTextA, kTextB, kNoPlugin, kTextA}), (std::vector<std::string>{A(1), B(1), "unchanged", A(2)}));
    EXPECT_NE(m_host->RunnerPid(), first);
    EXPECT_FALSE(ChildExists(first));
}

TEST_F(PluginRunnerPipelineTest, AFilledBatchReachesTheRunnerWithoutFlushAndAPollerSeesEachResult)
{
    // Each round fills exactly one batch and never flushes: the runner, running or asleep after a
    // quiet spell, must take it on its own, and FrontReady polled without adding must come to say
    // yes for every result.
    int calls = 0;
    for (const auto quiet : {std::chrono::milliseconds(0), std::chrono::milliseconds(30)}) {
        SCOPED_TRACE(quiet.count());
        std::this_thread::sleep_for(quiet);
        for (std::uint32_t i = 0; i < RunnerPluginCaller::kBatch; ++i)
            ASSERT_EQ(m_pipeline->Add(TestDatagram(kTextA, 40).View()), PluginPipeline::Added::Added);
        for (std::uint32_t i = 0; i < RunnerPluginCaller::kBatch; ++i) {
            const auto giveUp = std::chrono::steady_clock::now() + kTestDeadline / 2;
            bool ready = m_pipeline->FrontReady();
            while (!ready && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                ready = m_pipeline->FrontReady();
            }
            ASSERT_TRUE(ready) << "result " << i;
            PluginResult result;
            Datagram copy;
            m_pipeline->Front(result, copy);
            EXPECT_EQ(Describe(result), A(++calls));
            m_pipeline->Pop();
        }
    }
}
