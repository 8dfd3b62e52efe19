// Plug-ins never run with the program's rights: no in-process fallback with rights, the runner as nobody under root, closed plug-in files.
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "packet/CPacket.h"
#include "protocols/CProtocolCatalog.h"
#include "protocols/RunnerPluginCaller.h"
#include "tests/support/BinFile.h"
#include "tests/support/ProcessMaps.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatagram.h"

namespace {

// A line of /proc/PID/status without its label, "" when there is none.
std::string StatusLine(pid_t pid, const std::string& label)
{
    // The stream fails to open when the process is gone, so the loop never runs and the result is
    // "". An expected "", as for Groups, therefore tells something only beside other lines that
    // must hold a value.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(label + ":", 0) == 0) {
            // For "Uid:\t65534\t65534" the search starts at index 4, just behind the colon, and
            // stops at 5, the first digit. Later tabs are kept, which is why the callers compare
            // ids joined by "\t". Only blanks behind the colon give npos and so "".
            const std::size_t start = line.find_first_not_of(" \t", label.size() + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    return {};
}

// Serves as the ready timeout too: the last case below expects "within 300 ms" in its notice, so
// the two change together.
constexpr std::chrono::milliseconds kTestDeadline{300};

struct NoRunnerCase {
    const char* name;
    const char* body;  // the runner script; null: a runner path that does not exist, "": none installed
    const char* why;   // in the notice
};

// Exit status 3 is expected to be told as rights that could not be dropped, status 1 by its
// number. The slow script uses exec, so the shell itself becomes the sleep and ending that one
// process leaves no child behind.
const std::vector<NoRunnerCase> kNoRunnerCases = {
    {"not installed", "", "was not found beside the program"},
    {"cannot be started", nullptr, "could not be started"},
    {"ends before it is ready because it could not drop its rights", "exit 3", "could not give up its rights"},
    {"ends before it is ready", "exit 1", "exit status 1"},
    {"slower than the ready timeout", "exec /bin/sleep 30", "did not say it was ready within 300 ms"},
};

// The callers hold a callback that points into this fixture, so each must be destroyed before it.
// They are locals of the test bodies, which ensures that.
class PluginRunnerRightsTest : public ::testing::Test {
protected:
    PluginRunnerRightsTest()
    {
        // Under root the runner is nobody: what it is to load here must be open to all.
        std::filesystem::permissions(m_dir.Path(), std::filesystem::perms(0755));
        SetDll(99, BinFile("hvtest_TextA.so"));
        SetDll(98, BinFile("hvtest_Identity.so"));
    }

    std::string CatalogPath() const { return (m_dir / "ProtocolFile.txt").string(); }
    void SetDll(int protocol, const std::string& dll) const
    {
        CProtocolCatalog(CatalogPath()).SetEntry(std::to_string(protocol), {"", "", dll, "", ""});
    }
    // The fallback that records what the host tells.
    PluginRunnerFallback Fallback(bool inProcess)
    {
        return PluginRunnerFallback{inProcess, [this](const std::string& text) { m_notices.push_back(text); }};
    }
    std::string WriteRunner(const std::string& body) const
    {
        // Every scripted case uses this same path and replaces the script before it. The chmod
        // that follows is needed because a newly written file has no execute permission.
        const std::filesystem::path path = m_dir / "halvern-plugin-runner";
        WriteFileBytes(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
    // A caller whose runner is what the case says, with no notice recorded yet.
    std::unique_ptr<RunnerPluginCaller> CallerFor(const NoRunnerCase& c, bool inProcess)
    {
        // Cleared before the caller is built, so a notice given during construction would be
        // counted as well.
        m_notices.clear();
        // The null test has to come first, since the second test reads the first character of the
        // body.
        const std::string runner =
            c.body == nullptr ? BinFile("no-such-runner") : *c.body == '\0' ? std::string() : WriteRunner(c.body);
        // A retry interval of 0 ms lets every datagram try the start again. With a longer one the
        // second datagram would not show that a repeated failure stays at one notice.
        return std::make_unique<RunnerPluginCaller>(runner, CProtocolCatalog(CatalogPath()), kTestDeadline,
                                                    std::chrono::milliseconds(0), Fallback(inProcess));
    }
    CPacket& Run(PluginCaller& host, const TestDatagram& datagram)
    {
        // Known texts and a cleared accepted flag go in first, so a test can tell a packet the
        // caller left alone from one it filled. The returned reference is the shared m_packet,
        // which the next Run overwrites.
        m_packet.SetOther("built-in");
        m_packet.SetDetail("built-in detail");
        m_packet.SetAccepted(false);
        host.RunParserPlugin(m_packet, datagram.View());
        return m_packet;
    }
    CPacket& Run(PluginCaller& host, int protocol) { return Run(host, TestDatagram(protocol, 40)); }

    TempDir m_dir;
    CPacket m_packet;
    std::vector<std::string> m_notices;
};

}  // namespace

// With the fallback off, a datagram whose protocol names a plug-in must come out with the error
// text and accepted, whatever kept the runner from starting.
TEST_F(PluginRunnerRightsTest, WithRightsAndNoRunnerNoPluginIsLoadedIntoTheProgram)
{
    for (const NoRunnerCase& c : kNoRunnerCases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<RunnerPluginCaller> caller = CallerFor(c, false);
        RunnerPluginCaller& host = *caller;
        for (int round = 0; round < 2; ++round) {
            CPacket& packet = Run(host, 99);
            EXPECT_EQ(packet.GetOtherText(), RunnerPluginCaller::kErrorText);
            EXPECT_EQ(packet.Detail(), RunnerPluginCaller::kErrorText);
            EXPECT_TRUE(packet.IsAccepted());
        }
        // A protocol without a plug-in is not touched.
        EXPECT_EQ(Run(host, 17).GetOtherText(), "built-in");
        // The error text alone would not prove that the plug-in stayed out, so the memory map of
        // this process is checked for its file.
        EXPECT_FALSE(HasMapped(::getpid(), "hvtest_TextA.so"));
        EXPECT_EQ(host.RunnerPid(), 0);
        ASSERT_EQ(m_notices.size(), 1U);  // once, although the start was tried for every datagram
        EXPECT_NE(m_notices[0].find(c.why), std::string::npos) << m_notices[0];
        EXPECT_NE(m_notices[0].find("plug-ins are not run"), std::string::npos) << m_notices[0];
    }
}

TEST_F(PluginRunnerRightsTest, WithoutRightsPluginsRunHereAndItIsSaidOnce)
{
    for (const NoRunnerCase& c : kNoRunnerCases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<RunnerPluginCaller> caller = CallerFor(c, true);
        RunnerPluginCaller& host = *caller;
        EXPECT_EQ(Run(host, 99).GetOtherText(), "plug-in A call 1");
        // The count goes on from 1 to 2 because the library stays loaded between datagrams. It is
        // expected at 1 again in the next case, so a caller that ends must not leave its plug-in
        // state behind.
        EXPECT_EQ(Run(host, 99).GetOtherText(), "plug-in A call 2");
        ASSERT_EQ(m_notices.size(), 1U);
        EXPECT_NE(m_notices[0].find(c.why), std::string::npos) << m_notices[0];
        EXPECT_NE(m_notices[0].find("plug-ins run inside the program"), std::string::npos) << m_notices[0];
    }
}

TEST_F(PluginRunnerRightsTest, AProgramWithRightsNeverFallsBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    EXPECT_FALSE(PluginRunnerFallback::ForThisProcess().inProcess);
}

TEST_F(PluginRunnerRightsTest, UnderRootTheRunnerIsNobodyAndCannotWriteARootFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const passwd* nobody = ::getpwnam("nobody");
    const group* nogroup = ::getgrnam("nogroup");
    const std::string uid = nobody != nullptr ? std::to_string(nobody->pw_uid) : "65534";
    // Not every system has a group called nogroup, so the primary group of nobody comes next and
    // 65534 last.
    const std::string gid = nogroup != nullptr ? std::to_string(nogroup->gr_gid)
                            : nobody != nullptr ? std::to_string(nobody->pw_gid)
                                                : "65534";
    // A root-owned 0644 file in a folder open to all: only root may write it.
    const std::filesystem::path target = m_dir / "root-owned";
    WriteFileBytes(target, "root's\n");
    ::chmod(target.c_str(), 0644);
    RunnerPluginCaller host(BinFile("halvern-plugin-runner"), CProtocolCatalog(CatalogPath()), kTestDeadline,
                          RunnerPluginCaller::kRetryInterval, Fallback(false));
    // The plug-in gets its target path from the datagram, written from byte 20 on. With 200 bytes
    // that leaves 180 for the path.
    TestDatagram datagram(98, 200);
    const std::string path = target.string();
    for (std::size_t i = 0; i < path.size(); ++i)
        datagram.Set(20 + i, {static_cast<unsigned char>(path[i])});
    CPacket& packet = Run(host, datagram);
    EXPECT_EQ(packet.GetOtherText(), "uid " + uid + " euid " + uid + " gid " + gid + " egid " + gid + " groups 0");
    EXPECT_EQ(packet.Detail(), "Permission denied");
    // The plug-in's own report is not enough: the content must be unchanged as well.
    EXPECT_EQ(ReadFileBytes(target), "root's\n");
    // The process itself, as the kernel sees it: no id of root's, no group, no capability.
    const pid_t runner = host.RunnerPid();
    ASSERT_GT(runner, 0);
    // The kernel lists four ids here: real, effective, saved and file system. A saved id still at
    // 0 would let the process become root again, so all four must match.
    EXPECT_EQ(StatusLine(runner, "Uid"), uid + "\t" + uid + "\t" + uid + "\t" + uid);
    EXPECT_EQ(StatusLine(runner, "Gid"), gid + "\t" + gid + "\t" + gid + "\t" + gid);
    EXPECT_EQ(StatusLine(runner, "Groups"), "");
    EXPECT_EQ(StatusLine(runner, "CapEff"), "0000000000000000");
    // With this flag set, executing a set-user-ID file gives the process no new rights.
    EXPECT_EQ(StatusLine(runner, "NoNewPrivs"), "1");
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(PluginRunnerRightsTest, APluginFileTheRunnerMayNotReadFailsWithANotice)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: a runner as the program's own user reads what the program reads";
    // Mode 0700 on the folder, not on the file, shuts the runner out: nobody cannot pass through
    // it, while the program as root can.
    const std::filesystem::path closed = m_dir / "closed";
    std::filesystem::create_directory(closed);
    std::filesystem::permissions(closed, std::filesystem::perms(0700));
    std::filesystem::copy_file(BinFile("hvtest_TextA.so"), closed / "plugin.so");
    SetDll(99, (closed / "plugin.so").string());
    // Lies in the same closed folder, so the runner by itself would be refused on both paths and
    // could not tell a missing file from an unreadable one.
    SetDll(97, (closed / "missing.so").string());
    RunnerPluginCaller host(BinFile("halvern-plugin-runner"), CProtocolCatalog(CatalogPath()), kTestDeadline,
                          RunnerPluginCaller::kRetryInterval, Fallback(false));
    EXPECT_EQ(Run(host, 99).GetOtherText(), RunnerPluginCaller::kErrorText);
    EXPECT_EQ(Run(host, 99).GetOtherText(), RunnerPluginCaller::kErrorText);
    // A file that is not there at all stays a missing plug-in: the built-in texts stand.
    EXPECT_EQ(Run(host, 97).GetOtherText(), "built-in");
    EXPECT_FALSE(m_packet.IsAccepted());
    EXPECT_FALSE(HasMapped(::getpid(), "plugin.so"));
    // Two failed datagrams and one missing plug-in leave a single notice: the refusal is told once
    // and the missing file not at all.
    ASSERT_EQ(m_notices.size(), 1U);
    EXPECT_NE(m_notices[0].find((closed / "plugin.so").string()), std::string::npos) << m_notices[0];
    EXPECT_NE(m_notices[0].find("nobody"), std::string::npos) << m_notices[0];
}
