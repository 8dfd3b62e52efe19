// The plug-in runner: plug-ins that crash or never return, the runner's buffer and process, starting it again, falling back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "packet/CPacket.h"
#include "protocols/CProtocolCatalog.h"
#include "protocols/RunnerPluginCaller.h"
#include "protocols/PluginRunnerLocation.h"
#include "tests/support/BinFile.h"
#include "tests/support/ChildExists.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatagram.h"
#include "tests/support/ProcessMaps.h"

namespace {

// The first process the runner host in process parent started, 0 while it has none.
pid_t FirstChildOf(pid_t parent)
{
    // The kernel lists children per thread, and the thread id used here equals the process id.
    // Only children started by the main thread are found, which is enough for the forked program
    // below.
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t child = 0;
    // An empty or unreadable list makes the extraction fail and leaves 0, the value for no child.
    children >> child;
    return child;
}

// Short enough to keep the hanging cases quick, long enough for any real call.
constexpr std::chrono::milliseconds kTestDeadline{300};

// m_dir is declared before m_host because the host is built from a path inside it. Destruction
// runs the other way round, so the host ends its runner before the folder goes.
class RunnerPluginCallerTest : public ::testing::Test {
protected:
    RunnerPluginCallerTest()
        : m_host(std::make_unique<RunnerPluginCaller>(BinFile("halvern-plugin-runner"), CProtocolCatalog(CatalogPath()),
                                                      kTestDeadline))
    {
    }

    std::string CatalogPath() const { return (m_dir / "ProtocolFile.txt").string(); }
    void SetDll(int protocol, const std::string& dll) const
    {
        // The host was built before this entry is written, so the tests rely on it noticing
        // changes to the file. An empty dll names no plug-in.
        CProtocolCatalog(CatalogPath()).SetEntry(std::to_string(protocol), {"", "", dll, "", ""});
    }
    CPacket& Run(const TestDatagram& datagram)
    {
        m_packet.SetOther("built-in");
        m_packet.SetDetail("built-in detail");
        m_packet.SetAccepted(false);
        m_host->RunParserPlugin(m_packet, datagram.View());
        return m_packet;
    }
    CPacket& Run(int protocol) { return Run(TestDatagram(protocol, 40)); }

    TempDir m_dir;
    std::unique_ptr<RunnerPluginCaller> m_host;
    CPacket m_packet;
};

struct FaultCase {
    const char* name;
    const char* plugin;
};

}  // namespace

// One host goes through all the cases, so each case also shows that it recovered from the one
// before. A hanging plug-in runs twice per case and each time uses up the deadline, about 600 ms
// together.
TEST_F(RunnerPluginCallerTest, AFaultingPluginCostsOneDatagramAndTheNextIsDecoded)
{
    const std::vector<FaultCase> cases = {
        {"null-pointer read", "hvtest_NullRead.so"}, {"abort", "hvtest_Abort.so"},
        {"sleeps forever", "hvtest_Sleep.so"},       {"endless loop", "hvtest_Spin.so"},
        {"writes into the buffer", "hvtest_BufferWrite.so"},
    };
    SetDll(1, BinFile("hvtest_TextA.so"));
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetDll(99, BinFile(c.plugin));
        // A call count of 1 proves a new runner, since the counter lives in the plug-in's process.
        // The previous case ended with a fault, which removed the old one.
        ASSERT_EQ(Run(1).GetOtherText(), "plug-in A call 1");  // a fresh runner after each fault
        const pid_t before = m_host->RunnerPid();
        ASSERT_GT(before, 0);

        CPacket& faulted = Run(99);
        EXPECT_EQ(faulted.GetOtherText(), RunnerPluginCaller::kErrorText);
        EXPECT_EQ(faulted.Detail(), RunnerPluginCaller::kErrorText);
        EXPECT_TRUE(faulted.IsAccepted());
        // No replacement is started at the fault itself; that waits for the next datagram that
        // needs a plug-in.
        EXPECT_EQ(m_host->RunnerPid(), 0);
        EXPECT_FALSE(ChildExists(before));  // killed and reaped, no zombie left

        CPacket& next = Run(1);
        EXPECT_EQ(next.GetOtherText(), "plug-in A call 1");
        EXPECT_EQ(next.Detail(), "detail A");
        EXPECT_FALSE(next.IsAccepted());
        EXPECT_NE(m_host->RunnerPid(), 0);
        // A fault repeats for every datagram of its plug-in, and each is accepted.
        EXPECT_EQ(Run(99).GetOtherText(), RunnerPluginCaller::kErrorText);
        EXPECT_TRUE(m_packet.IsAccepted());
    }
}

TEST_F(RunnerPluginCallerTest, AProtocolWithoutPluginNeverStartsTheRunner)
{
    // Covers two ways of having no plug-in: 6 has an entry with an empty dll, while 17 and 99 have
    // no entry.
    SetDll(6, "");
    for (int protocol : {6, 17, 99}) {
        EXPECT_EQ(Run(protocol).GetOtherText(), "built-in");
        EXPECT_FALSE(m_packet.IsAccepted());
    }
    EXPECT_EQ(m_host->RunnerPid(), 0);
}

TEST_F(RunnerPluginCallerTest, TheRunnerBufferIsZeroBeyondEachDatagram)
{
    SetDll(99, BinFile("hvtest_Buffer.so"));
    TestDatagram longer(99, 1000);
    longer.Set(999, {0x7F});
    // 0x45 at byte 0 and the protocol 99 at byte 9, then 0x7F at the end.
    EXPECT_EQ(Run(longer).GetOtherText(), "len 1000 inside 295 beyond 0");
    // The short datagram must follow the long one: a 0x7F left at byte 999 would show up in the
    // beyond sum. Inside are only 0x45 and 99, so 69 + 99 = 168.
    TestDatagram shorter(99, 20);
    EXPECT_EQ(Run(shorter).GetOtherText(), "len 20 inside 168 beyond 0");
    // Fills the whole buffer, the largest case, with nothing beyond it: 69 + 99 + 3 = 171. The
    // short datagram afterwards checks that even the final byte is cleared again.
    TestDatagram full(99, kReceiveBufferSize);
    full.Set(kReceiveBufferSize - 1, {3});
    EXPECT_EQ(Run(full).GetOtherText(), "len 65535 inside 171 beyond 0");
    EXPECT_EQ(m_packet.Detail(), "last 3");
    EXPECT_EQ(Run(shorter).GetOtherText(), "len 20 inside 168 beyond 0");
    EXPECT_EQ(m_packet.Detail(), "last 0");
}

TEST_F(RunnerPluginCallerTest, TheRunnerGetsNoEnvironmentNoDescriptorAndNoCapabilityOfTheProgram)
{
    // Opened before the first Run, because the runner starts there and could inherit only what is
    // open by then.
    const int stray = ::open("/dev/null", O_RDONLY);  // inheritable: no close-on-exec
    ASSERT_GE(stray, 0);
    SetDll(99, BinFile("hvtest_Process.so"));
    EXPECT_EQ(Run(99).GetOtherText(), "env 0 fds 0,1,2,3");
    ::close(stray);
    // Run as root here, the program holds every capability; the runner none, and cannot regain any.
    const std::string none = "0000000000000000";
    // A capability mask is 16 hex digits, and CapBnd comes last in the text. Without root a
    // process cannot shrink its bounding set, so the reported value is compared with itself and
    // only the other two masks are tested.
    const std::string bounding = ::geteuid() == 0 ? none : m_packet.Detail().substr(m_packet.Detail().size() - 16);
    EXPECT_EQ(m_packet.Detail(), "CapPrm:" + none + " CapEff:" + none + " CapBnd:" + bounding);
}

TEST_F(RunnerPluginCallerTest, ARunnerKilledBetweenDatagramsIsStartedAgainWithoutError)
{
    SetDll(99, BinFile("hvtest_TextA.so"));
    EXPECT_EQ(Run(99).GetOtherText(), "plug-in A call 1");
    const pid_t first = m_host->RunnerPid();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    siginfo_t info{};
    // Waiting for the death rules out a race in which the next datagram still reaches a living
    // runner. WNOWAIT leaves the zombie in place, so reaping it remains the host's task, checked
    // at the end.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(first), &info, WEXITED | WNOWAIT), 0);  // dead, not reaped
    CPacket& packet = Run(99);
    EXPECT_EQ(packet.GetOtherText(), "plug-in A call 1");
    EXPECT_FALSE(packet.IsAccepted());
    EXPECT_NE(m_host->RunnerPid(), first);
    EXPECT_FALSE(ChildExists(first));
}

TEST_F(RunnerPluginCallerTest, EndingTheHostEndsItsRunner)
{
    SetDll(1, BinFile("hvtest_TextA.so"));
    // Needed to get a runner at all, as the host starts none before a datagram calls for it.
    Run(1);
    const pid_t runner = m_host->RunnerPid();
    ASSERT_GT(runner, 0);
    m_host.reset();
    EXPECT_FALSE(ChildExists(runner));
}

// The forked child plays the program and owns the runner. It is killed with SIGKILL, so no
// destructor can clean up and the runner has to end without the host's help.
TEST_F(RunnerPluginCallerTest, ARunnerStuckInAPluginEndsWhenTheProgramDies)
{
    SetDll(99, BinFile("hvtest_Spin.so"));
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // Ten minutes is far beyond the waits in this test, so the host's own deadline cannot be
        // what ends the runner.
        RunnerPluginCaller host(BinFile("halvern-plugin-runner"), CProtocolCatalog(CatalogPath()),
                                std::chrono::minutes(10));
        CPacket packet;
        TestDatagram datagram(99, 40);
        host.RunParserPlugin(packet, datagram.View());
        ::_exit(0);
    }
    // Wait for the runner to have loaded the spinning plug-in: it has read the request, so it
    // calls Parser whatever happens to the program from now on.
    pid_t runner = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (runner == 0 || !HasMapped(runner, "hvtest_Spin.so")) {
        // Read anew on each pass: it stays 0 until the child has started its runner, and the
        // plug-in is mapped only some time after that.
        runner = FirstChildOf(program);
        std::this_thread::yield();
        if (std::chrono::steady_clock::now() > giveUp) {
            ::kill(program, SIGKILL);
            ::waitpid(program, nullptr, 0);
            FAIL() << "the runner never called the plug-in";
        }
    }
    // The runner is a grandchild, so waitpid cannot wait for it. A pidfd can be polled by any
    // process and keeps meaning this one even if its number is reused; it is opened while the
    // runner is still held in the plug-in.
    const int runnerHandle = static_cast<int>(::syscall(SYS_pidfd_open, runner, 0));
    ASSERT_GE(runnerHandle, 0);
    ::kill(program, SIGKILL);
    ::waitpid(program, nullptr, 0);
    // A pidfd becomes readable when its process ends.
    pollfd ended{runnerHandle, POLLIN, 0};
    const int ready = ::poll(&ended, 1, 10000);  // a bound so a failure cannot hang the suite
    // On a timeout the spinning runner would outlive the test and keep a processor busy, so it is
    // ended here before the check fails.
    if (ready == 0)
        ::kill(runner, SIGKILL);
    EXPECT_EQ(ready, 1);
    ::close(runnerHandle);
}

TEST(RunnerPluginCallerFallback, ARunnerThatCannotStartLeavesPluginsInThisProcess)
{
    TempDir dir;
    const std::string catalogPath = (dir / "ProtocolFile.txt").string();
    CProtocolCatalog(catalogPath).SetEntry("99", {"", "", BinFile("hvtest_TextA.so"), "", ""});
    const std::string notExecutable = (dir / "halvern-plugin-runner").string();
    // Written without execute permission, so this start fails although the file exists; the other
    // path has no file at all.
    WriteFileBytes(notExecutable, "#!/bin/sh\n");
    for (const std::string& runner : {(dir / "missing").string(), notExecutable}) {
        SCOPED_TRACE(runner);
        // As a program without rights: with rights nothing falls back (PluginRunnerRights_test).
        RunnerPluginCaller host(runner, CProtocolCatalog(catalogPath), RunnerPluginCaller::kDeadline,
                              RunnerPluginCaller::kRetryInterval, PluginRunnerFallback{true, [](const std::string&) {}});
        CPacket packet;
        TestDatagram datagram(99, 40);
        host.RunParserPlugin(packet, datagram.View());
        EXPECT_EQ(packet.GetOtherText(), "plug-in A call 1");
        host.RunParserPlugin(packet, datagram.View());
        // The second path starts again at call 1, as each pass has its own host.
        EXPECT_EQ(packet.GetOtherText(), "plug-in A call 2");  // kept loaded here as by InProcessPluginCaller
        EXPECT_EQ(host.RunnerPid(), 0);
    }
}

TEST(PluginRunnerLocation, TheRunnerIsFoundOnlyAsAnExecutableFile)
{
    EXPECT_EQ(PluginRunnerIn(HALVERN_BIN_DIR), BinFile("halvern-plugin-runner"));
    EXPECT_EQ(PluginRunnerBesideProgram(), BinFile("halvern-plugin-runner"));  // tests run from the bin folder
    TempDir dir;
    EXPECT_EQ(PluginRunnerIn(dir.Path().string()), "");
    WriteFileBytes(dir / "halvern-plugin-runner", "#!/bin/sh\n");
    EXPECT_EQ(PluginRunnerIn(dir.Path().string()), "");
    std::filesystem::create_directory(dir / "folder");
    // A folder usually carries execute bits too, so testing the permission alone would accept this
    // one.
    std::filesystem::create_directory(dir / "folder" / "halvern-plugin-runner");
    EXPECT_EQ(PluginRunnerIn((dir / "folder").string()), "");
    // An empty folder name must give no result rather than a path at the root of the file system.
    EXPECT_EQ(PluginRunnerIn(""), "");
}
