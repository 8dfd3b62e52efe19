// A plug-in runner that starts but never says ready: plug-ins run in this process, and it is not started for every datagram.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "packet/CPacket.h"
#include "protocols/CProtocolCatalog.h"
#include "protocols/RunnerPluginCaller.h"
#include "tests/support/BinFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatagram.h"

namespace {

// Whether this process has a child, running or not yet reaped.
bool HasChild()
{
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 || errno != ECHILD;
}

// Lines in a file that each start of a fake runner appends to.
std::size_t CountLines(const std::filesystem::path& path)
{
    std::string text;
    if (std::filesystem::exists(path))
        text = ReadFileBytes(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

constexpr std::chrono::milliseconds kTestDeadline{300};

// As a program without rights, which may call plug-ins itself (with rights: PluginRunnerRights_test).
PluginRunnerFallback InProcess()
{
    return PluginRunnerFallback{true, [](const std::string&) {}};
}

class PluginRunnerNotReadyTest : public ::testing::Test {
protected:
    PluginRunnerNotReadyTest()
    {
        SetDll(99, BinFile("hvtest_TextA.so"));
        SetDll(6, (m_dir / "missing.so").string());
    }

    std::string CatalogPath() const { return (m_dir / "ProtocolFile.txt").string(); }
    std::filesystem::path StartsFile() const { return m_dir / "starts"; }
    void SetDll(int protocol, const std::string& dll) const
    {
        CProtocolCatalog(CatalogPath()).SetEntry(std::to_string(protocol), {"", "", dll, "", ""});
    }
    // An executable shell script that counts its starts, then runs body.
    std::string WriteRunner(const std::string& body) const
    {
        const std::filesystem::path path = m_dir / "halvern-plugin-runner";
        WriteFileBytes(path, "#!/bin/sh\necho started >> '" + StartsFile().string() + "'\n" + body + "\n");
        ::chmod(path.c_str(), 0700);
        return path.string();
    }
    // The datagram as the filter left it: rejected, with the built-in texts.
    static CPacket& Run(PluginCaller& host, CPacket& packet, int protocol)
    {
        packet.SetOther("built-in");
        packet.SetDetail("built-in detail");
        packet.SetAccepted(false);
        TestDatagram datagram(protocol, 40);
        host.RunParserPlugin(packet, datagram.View());
        return packet;
    }

    TempDir m_dir;
};

struct NotReadyCase {
    const char* name;
    const char* body;
};

}  // namespace

TEST_F(PluginRunnerNotReadyTest, PluginsRunInThisProcessAndTheRunnerIsStartedOnce)
{
    const std::vector<NotReadyCase> cases = {
        {"ends at once, as when it cannot drop its privileges", "exit 1"},
        {"hangs in its set-up", "exec /bin/sleep 30"},
        {"answers something else", "printf 'nope' >&3\nexec /bin/sleep 30"},
    };
    for (const NotReadyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(StartsFile());
        RunnerPluginCaller host(WriteRunner(c.body), CProtocolCatalog(CatalogPath()), kTestDeadline,
                              RunnerPluginCaller::kRetryInterval, InProcess());
        CPacket packet;

        // A "DLL" text naming a missing file: the built-in texts stand and the datagram stays rejected.
        Run(host, packet, 6);
        EXPECT_EQ(packet.GetOtherText(), "built-in");
        EXPECT_EQ(packet.Detail(), "built-in detail");
        EXPECT_FALSE(packet.IsAccepted());
        EXPECT_EQ(host.RunnerPid(), 0);
        EXPECT_FALSE(HasChild());  // the unready runner was killed and reaped

        // A working plug-in is called here and stays loaded, as by the in-process host.
        Run(host, packet, 99);
        EXPECT_EQ(packet.GetOtherText(), "plug-in A call 1");
        EXPECT_EQ(packet.Detail(), "detail A");
        EXPECT_FALSE(packet.IsAccepted());
        EXPECT_EQ(Run(host, packet, 99).GetOtherText(), "plug-in A call 2");
        EXPECT_EQ(Run(host, packet, 6).GetOtherText(), "built-in");
        EXPECT_FALSE(packet.IsAccepted());

        EXPECT_EQ(CountLines(StartsFile()), 1U);  // one start for all four datagrams
        EXPECT_EQ(host.RunnerPid(), 0);
    }
}

TEST_F(PluginRunnerNotReadyTest, ARunnerThatBecomesReadyIsUsedAfterTheRetryInterval)
{
    // The first start fails; later starts run the real runner.
    const std::string marker = (m_dir / "failed-once").string();
    const std::string runner = WriteRunner("if [ -e '" + marker + "' ]; then exec '" + BinFile("halvern-plugin-runner") +
                                           "'; fi\n: > '" + marker + "'\nexit 1");
    RunnerPluginCaller host(runner, CProtocolCatalog(CatalogPath()), kTestDeadline, std::chrono::milliseconds(0),
                            InProcess());
    CPacket packet;
    EXPECT_EQ(Run(host, packet, 99).GetOtherText(), "plug-in A call 1");
    EXPECT_EQ(host.RunnerPid(), 0);

    EXPECT_EQ(Run(host, packet, 99).GetOtherText(), "plug-in A call 1");  // a fresh load, in the runner
    EXPECT_GT(host.RunnerPid(), 0);
    EXPECT_EQ(Run(host, packet, 99).GetOtherText(), "plug-in A call 2");
    EXPECT_EQ(CountLines(StartsFile()), 2U);
}

TEST_F(PluginRunnerNotReadyTest, ARunnerThatWasReadyAndDiesInAPluginCostsOneDatagram)
{
    SetDll(98, BinFile("hvtest_Abort.so"));
    RunnerPluginCaller host(WriteRunner("exec '" + BinFile("halvern-plugin-runner") + "'"),
                            CProtocolCatalog(CatalogPath()), kTestDeadline);
    CPacket packet;
    Run(host, packet, 98);
    EXPECT_EQ(packet.GetOtherText(), RunnerPluginCaller::kErrorText);
    EXPECT_EQ(packet.Detail(), RunnerPluginCaller::kErrorText);
    EXPECT_TRUE(packet.IsAccepted());
    EXPECT_EQ(Run(host, packet, 99).GetOtherText(), "plug-in A call 1");
    EXPECT_GT(host.RunnerPid(), 0);  // started again for the next datagram
    EXPECT_EQ(CountLines(StartsFile()), 2U);
}
