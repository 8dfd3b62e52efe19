// The program run as root: plug-ins run in the runner as nobody, and without a runner they are not run at all, which it says once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/SystemInfo.h"
#include "protocols/CProtocolCatalog.h"
#include "tests/support/Datagrams.h"
#include "tests/support/PcapWriter.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Runs a copy of the program as root on a small capture whose datagrams lead to a plug-in, and
// checks under which user that plug-in runs. The fixture builds the settings, the protocol entry,
// a file only root may write, the capture and the program copy; a test then adds the runner or
// leaves it out before it replays. Evidence comes from the last column of the rows, the root-owned
// file and the notices on standard error. Several datagrams are used so that a notice given per
// datagram would be told apart from one given once.
constexpr int kDatagrams = 3;

// Used to show that a notice appears exactly once. The part must not be empty, or the search would
// stay in place and never end.
std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A copy of the program in a folder of its own, with or without the runner beside it, replaying
// datagrams whose plug-in (hvtest_Identity) tells who it runs as and tries to write a root-owned
// file named in each datagram.
class PluginsUnderRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so without root nothing is
        // reported as passed or failed.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        // Other users must be able to enter the folder. Otherwise a failed write to the marker
        // could be due to the folder and would say nothing about the file's own mode.
        fs::permissions(m_dir.Path(), fs::perms(0755));
        WriteFileBytes(m_dir / "settings.ini", "[Halvern]\r\nAutoDNSResolve=FALSE\r\nTempFile=FALSE\r\nVersion=" +
                                                   KernelVersionText() + "\r\n");
        fs::create_directories(m_dir / "Resource");
        // The entry ties protocol 99 to the plug-in's library, and the datagrams below carry that
        // number.
        CProtocolCatalog((m_dir / "Resource" / "ProtocolFile.txt").string())
            .SetEntry("99", {"", "", std::string(HALVERN_BIN_DIR) + "/hvtest_Identity.so", "", ""});
        // Mode 0644 lets the owner write and others only read, so changed contents would mean that
        // the plug-in had written as root.
        WriteFileBytes(Marker(), "root's\n");
        ::chmod(Marker().c_str(), 0644);
        std::string datagram = MakeIpv4(99, "10.9.0.1", "10.9.0.2", 200);
        const std::string path = Marker().string();
        // The path and its closing zero byte overwrite as many payload bytes as they need,
        // starting behind the 20-byte header, so the datagram stays 200 bytes long. This holds for
        // paths of up to 179 characters; a longer one would make the data outgrow its stated
        // length.
        datagram.replace(20, path.size() + 1, path + '\0');
        PcapWriter writer(101);  // raw IPv4
        for (int i = 0; i < kDatagrams; ++i)
            writer.Add(datagram, 1071964800 + static_cast<std::uint64_t>(i));
        writer.Write(m_dir / "plugin.pcap");
        // The program gets a folder of its own because the build folder also holds the runner,
        // which must be absent unless a test puts it there.
        fs::create_directory(m_dir / "program");
        fs::copy_file(std::string(HALVERN_BIN_DIR) + "/halvern", m_dir / "program" / "halvern");
    }

    fs::path Marker() const { return m_dir / "root-owned"; }
    ProgramRunResult Replay() const
    {
        ProgramRun run(m_dir.Path(), m_dir / "settings.ini", m_dir.Path());
        run.program = (m_dir / "program" / "halvern").string();
        return RunProgram(run, {"--headless", "-n", "--replay", "plugin.pcap"});
    }

    TempDir m_dir;
};

}  // namespace

TEST_F(PluginsUnderRootTest, WithoutARunnerNoPluginRunsAndTheProgramSaysWhyOnce)
{
    const ProgramRunResult run = Replay();
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows = Lines(run.out);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kDatagrams)) << run.out;
    // The text behind the last tab is the final column, where the failure of the plug-in is shown.
    // The rows themselves are still listed and the run still ends with status 0.
    for (const std::string& row : rows)
        EXPECT_EQ(row.substr(row.rfind('\t') + 1), "error while processing dll function") << row;
    EXPECT_EQ(ReadFileBytes(Marker()), "root's\n");  // the plug-in never ran in the program
    EXPECT_EQ(CountOf(run.err, "plug-ins are not run"), 1U) << run.err;
    EXPECT_EQ(CountOf(run.err, "was not found beside the program"), 1U) << run.err;
}

TEST_F(PluginsUnderRootTest, WithTheRunnerPluginsRunAsAnotherUserWhoCannotWriteRootsFiles)
{
    // The runner has to be in place before the replay starts, as this copy is the only difference
    // from the other test.
    fs::copy_file(std::string(HALVERN_BIN_DIR) + "/halvern-plugin-runner", m_dir / "program" / "halvern-plugin-runner");
    const ProgramRunResult run = Replay();
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows = Lines(run.out);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kDatagrams)) << run.out;
    for (const std::string& row : rows) {
        const std::string other = row.substr(row.rfind('\t') + 1);
        EXPECT_EQ(other.rfind("uid ", 0), 0U) << row;
        // The blank after the zero closes the number, so exactly the id 0 is excluded. User and
        // group are both checked, since root's group alone could still open files to the plug-in.
        EXPECT_EQ(other.find("uid 0 "), std::string::npos) << row;
        EXPECT_EQ(other.find("gid 0 "), std::string::npos) << row;
    }
    EXPECT_EQ(ReadFileBytes(Marker()), "root's\n");
    EXPECT_NE(run.err.find("plug-ins run only in the plug-in runner"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("plug-ins are not run"), std::string::npos) << run.err;
}
