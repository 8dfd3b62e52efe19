// The program run as nobody captures through the capture helper and itself holds no capability.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "tests/faults/FaultFixtures.h"
#include "tests/support/NetnsTest.h"
#include "tests/support/PacketSockets.h"
#include "tests/support/TempDir.h"
#include "tests/support/Traffic.h"

namespace fs = std::filesystem;

namespace {

// Files are handed over by these numbers while setpriv is given the names nobody and nogroup, so
// both must mean the same ids on the system that runs the test.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr int kRows = 20;

void Copy(const fs::path& from, const fs::path& to, fs::perms mode)
{
    // An existing target is replaced instead of raising an error, and the mode is then set
    // explicitly so that it does not depend on that of the source.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, mode);
}

// Hands a folder and everything in it to nobody.
void GiveToNobody(const fs::path& folder)
{
    ASSERT_EQ(::chown(folder.c_str(), kNobody, kNogroup), 0);
    // lchown changes a symbolic link itself, not the file it leads to, so nothing outside the
    // folder changes hands.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNogroup), 0) << entry.path();
}

// A run that could not be started comes back with these defaults: status -1, no rows and empty
// samples. The samples are taken together, when the first output arrives.
struct NobodyRun {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::vector<std::string> rows;
    std::map<std::string, std::string> procStatus;  // read while the program captured
    std::map<std::string, std::string> helperStatus;  // the capture helper's, at the same moment
    std::set<unsigned long> programSockets;           // the program's socket inodes, then
    std::set<unsigned long> helperSockets;
    std::set<unsigned long> packetSockets;            // namespace A's packet sockets, then
    struct stat tempFolder {};                      // its temporary folder, at the same moment
    bool tempFolderSeen = false;
    std::string err;
};

// SetUp lays out the programs, rule files and settings, a test then picks the helper with or
// without its capability, and Run starts the program and collects what it did.
class UnprivilegedCapture : public NetnsTest {
protected:
    void SetUp() override
    {
        NetnsTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before the namespaces are relied on.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Everything nobody runs or writes lives below folders that nobody may enter.
        fs::permissions(m_scratch.Path(), fs::perms(0755));
        m_bin = m_scratch / "bin";
        m_data = m_scratch / "data";
        fs::create_directory(m_bin);
        fs::permissions(m_bin, fs::perms(0755));
        for (const char* program : {"halvern", "halvern-plugin-runner"})
            Copy(fs::path(HALVERN_BIN_DIR) / program, m_bin / program, fs::perms(0755));
        for (const char* plugin : {"ICMP.so", "IGMP.so", "TCP.so"})
            Copy(fs::path(HALVERN_BIN_DIR) / plugin, m_bin / plugin, fs::perms(0755));

        WriteAcceptingRuleFiles(m_data / "Resource");
        // create_directory makes just the last level of a path, so the rule files, whose writing
        // creates m_data, have to come first.
        fs::create_directory(m_data / "tmp");
        WriteFileBytes(m_data / "settings.ini", SettingsText({"TempFile=TRUE", "Logging=TRUE"}));
        // This comes last because files written later would still belong to the user running the
        // test, and the program could not change them.
        GiveToNobody(m_data);
    }

    // The helper copy: nobody's own, for nobody alone, with the capture capabilities when asked.
    void InstallHelper(bool withCapabilities)
    {
        const fs::path helper = m_bin / "halvern-capture-helper";
        Copy(fs::path(HALVERN_BIN_DIR) / "halvern-capture-helper", helper, fs::perms(0700));
        ASSERT_EQ(::chown(helper.c_str(), kNobody, kNogroup), 0);  // before setcap: chown drops capabilities
        if (withCapabilities) {
            // Capabilities in the file's permitted and effective sets are gained at exec, so the
            // helper gets CAP_NET_RAW although the program that starts it has none.
            ASSERT_EQ(std::system(("setcap cap_net_raw+ep '" + helper.string() + "'").c_str()), 0)
                << "setcap (package libcap2-bin) failed";
        }
    }

    // Runs "halvern --headless --count kRows" as nobody without capabilities in namespace A while
    // B sends UDP datagrams to A.
    NobodyRun Run()
    {
        NobodyRun run;
        int out[2];
        // Both ends close on exec. The copy made as the child's standard output does not carry
        // that flag, so it is the one end the program keeps.
        if (::pipe2(out, O_CLOEXEC) != 0)
            return run;
        const std::string halvern = (m_bin / "halvern").string();
        // setpriv changes the user and then replaces itself with halvern, so the process id from
        // the spawn is that of the program whose status, children and sockets are read later.
        std::vector<std::string> arguments = {"/usr/bin/setpriv", "--reuid=nobody",  "--regid=nogroup",
                                              "--clear-groups",   "--inh-caps=-all", halvern,
                                              "--headless",       "--count",         std::to_string(kRows)};
        std::vector<std::string> environment = {"HALVERN_SETTINGS=" + (m_data / "settings.ini").string(),
                                                "TMPDIR=" + (m_data / "tmp").string(), "HOME=" + m_data.string(),
                                                "PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen"};
        const std::string errPath = (m_scratch / "stderr.txt").string();
        pid_t program = -1;
        // A child inherits the network namespace of the thread that spawns it, so the spawn has to
        // happen inside this call.
        Ns().Run(Netns::Side::A, [&] {
            // Without an address on the loopback the veth address is interface index 0.
            if (std::system("ip addr flush dev lo") != 0)
                return;
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
            // Errors go to a file because only standard output is read during the run; a second
            // pipe could fill up and block the program. The file is opened before setpriv gives up
            // the user, so mode 0600 is no obstacle.
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0600);
            posix_spawn_file_actions_addchdir_np(&actions, m_data.c_str());
            std::vector<char*> argv;
            for (std::string& a : arguments)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& e : environment)
                envp.push_back(e.data());
            envp.push_back(nullptr);
            if (::posix_spawn(&program, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
                program = -1;
            posix_spawn_file_actions_destroy(&actions);
        });
        ::close(out[1]);
        if (program <= 0) {
            ::close(out[0]);
            return run;
        }

        std::atomic<bool> sending{true};
        std::thread sender = Ns().Spawn(Netns::Side::B, [&] {
            const std::string to = Ns().Address(Netns::Side::A);
            // A thousand datagrams 20 ms apart last about 20 s, as long as the reading loop below
            // may wait, so traffic does not run dry before the deadline.
            for (int i = 0; i < 1000 && sending; ++i) {
                SendUdp(to, 9, "unprivileged " + std::to_string(i));
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });

        // Rows until the program ends, or 20 s; the process status is read while it captures.
        std::string pending;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            pollfd ready{out[0], POLLIN, 0};
            // The wait is cut into pieces of 200 ms so that the deadline is also checked when the
            // program prints nothing.
            if (::poll(&ready, 1, 200) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(out[0], chunk, sizeof chunk);
            // A read gives 0 when no process holds the writing end any more. That works because
            // this process closed its own copy right after the spawn.
            if (n <= 0) {
                ended = true;
                break;
            }
            // The first output shows that the program is running, and the samples are taken just
            // once, at that moment. A run that prints nothing leaves them empty.
            if (run.procStatus.empty()) {
                run.procStatus = ProcessStatusOf(program);
                for (pid_t child : ChildrenOf(program))
                    if (ProcessStatusOf(child)["Name"] == "halvern-capture") {  // the name is cut at 15 characters
                        run.helperStatus = ProcessStatusOf(child);
                        run.helperSockets = SocketInodesOf(child);
                    }
                run.programSockets = SocketInodesOf(program);
                // The kernel lists packet sockets per network namespace, so the list has to be
                // read from inside A.
                Ns().Run(Netns::Side::A, [&] { run.packetSockets = PacketSocketInodes(); });
                run.tempFolderSeen = ::lstat((m_data / "tmp" / "~hv_tmp").c_str(), &run.tempFolder) == 0;
            }
            pending.append(chunk, static_cast<std::size_t>(n));
        }
        // A program still running at the deadline is killed so that waitpid cannot block. It then
        // counts as not exited and gets status -1.
        if (!ended)
            ::kill(program, SIGKILL);
        // The flag must be cleared before the join, which would otherwise wait for the rest of the
        // thousand datagrams.
        sending = false;
        sender.join();
        int raw = 0;
        ::waitpid(program, &raw, 0);
        ::close(out[0]);
        run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.rows = Lines(pending);
        run.err = ReadFileBytes(errPath);
        return run;
    }

    TempDir m_scratch;
    fs::path m_bin;
    fs::path m_data;
};

}  // namespace

TEST_F(UnprivilegedCapture, ProgramAsNobodyCapturesThroughTheHelperAndHoldsNoCapability)
{
    InstallHelper(true);
    const NobodyRun run = Run();
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.rows.size(), static_cast<std::size_t>(kRows)) << run.err;
    const std::string source = Ns().Address(Netns::Side::B);
    for (std::size_t i = 0; i < run.rows.size(); ++i) {
        // rfind from position 0 tests for a prefix. The tab belongs to it, so that row 1 is not
        // satisfied by a line starting with 10.
        EXPECT_EQ(run.rows[i].rfind(std::to_string(i + 1) + "\t", 0), 0u) << run.rows[i];
        EXPECT_NE(run.rows[i].find("\t" + source + "\t"), std::string::npos) << run.rows[i];
    }

    ASSERT_FALSE(run.procStatus.empty()) << "the program's status was not read while it ran";
    // The four numbers are the real, effective, saved and file system user ids; any one left at 0
    // would be a way back to root.
    EXPECT_EQ(run.procStatus.at("Uid").rfind("65534\t65534\t65534\t65534", 0), 0u) << run.procStatus.at("Uid");
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        EXPECT_EQ(run.procStatus.at(set), "0000000000000000") << set;
    // The helper holds the one packet socket and forwards without any capability; the program holds none.
    ASSERT_FALSE(run.helperStatus.empty()) << "the capture helper was not found while the program ran";
    // The helper gained CAP_NET_RAW when it started, so empty sets show that it gave the
    // capability up. Its open packet socket goes on working without it.
    for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        EXPECT_EQ(run.helperStatus.at(set), "0000000000000000") << "helper " << set;
    EXPECT_EQ(run.helperStatus.at("NoNewPrivs"), "1");
    EXPECT_EQ(run.packetSockets.size(), 1u);
    // An inode number identifies a socket across processes, so finding it among the helper's
    // descriptors and not among the program's tells who holds it.
    for (unsigned long inode : run.packetSockets) {
        EXPECT_EQ(run.helperSockets.count(inode), 1u);
        EXPECT_EQ(run.programSockets.count(inode), 0u) << "the program holds packet socket " << inode;
    }
    // What nobody wrote is nobody's: the temporary folder was made private for that user.
    ASSERT_TRUE(run.tempFolderSeen);
    EXPECT_TRUE(S_ISDIR(run.tempFolder.st_mode));
    EXPECT_EQ(run.tempFolder.st_uid, kNobody);
    EXPECT_EQ(run.tempFolder.st_mode & 0777, 0700u);
}

TEST_F(UnprivilegedCapture, WithoutTheHelpersCapabilitiesTheProgramSaysWhyAndEnds)
{
    // Opening a packet socket needs CAP_NET_RAW, which a helper started by nobody cannot get from
    // a file without capabilities.
    InstallHelper(false);
    const NobodyRun run = Run();
    // Status 1 also shows that the program ended by itself, since one killed at the deadline would
    // give -1.
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(run.rows.empty());
    EXPECT_NE(run.err.find("CAP_NET_RAW"), std::string::npos) << run.err;
}
