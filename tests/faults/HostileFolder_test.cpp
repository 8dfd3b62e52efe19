// Folders and files another user prepared: plug-ins, rule files, DNS file and log are refused, nothing waits on a FIFO, nothing fails in silence.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

#include "packet/DnsFile.h"
#include "packet/FilterRules.h"
#include "tests/faults/FaultFixtures.h"
#include "tests/support/Datagrams.h"
#include "tests/support/OtherUser.h"
#include "tests/support/PcapWriter.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Two users are needed: as root (CI runs as root), a user is made; elsewhere the test is skipped.
#define NEED_OTHER_USER(user)                                   \
    if (const char* reason = OtherUserSkipReason())             \
        GTEST_SKIP() << reason;                                 \
    OtherUser user;                                             \
    ASSERT_TRUE(user.Made()) << "useradd failed"

fs::path BinFile(const std::string& name)
{
    return fs::path(HALVERN_BIN_DIR) / name;
}

// Three UDP datagrams (protocol 17) in a raw IPv4 capture file.
void WriteUdpCapture(const fs::path& path)
{
    PcapWriter capture(101);
    for (std::uint32_t i = 0; i < 3; ++i)
        capture.Add(MakeIpv4(17, "10.7.0." + std::to_string(i + 1), "10.7.1.1", 60), 1100000000 + i);
    capture.Write(path);
}

std::size_t CountLines(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (const std::string& line : Lines(text))
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// Runs work on a thread; false when it did not end within 20 s (a FIFO held it). unblock is called
// until it ends, so the test itself never hangs.
bool EndsInTime(const std::function<void()>& work, const std::function<void()>& unblock)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread worker([&] {
        work();
        std::lock_guard lock(mutex);
        done = true;
        finished.notify_all();
    });
    std::unique_lock lock(mutex);
    const bool inTime = finished.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
    while (!done) {
        lock.unlock();
        unblock();
        lock.lock();
        finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; });
    }
    lock.unlock();
    worker.join();
    return inTime;
}

// Gives a FIFO another end for a moment: a blocked open returns and a blocked read ends.
void Poke(const fs::path& fifo)
{
    const int other = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    if (other >= 0)
        ::close(other);
}

}  // namespace

// The victim replays a capture inside a folder another user prepared: a plug-in named in its
// catalogue, a log that is a symbolic link to the victim's file. Nothing of it is used, each
// refused file is named, and the run says it could not filter (status 1) instead of listing.
TEST(HostileFolder, AFolderPreparedByAnotherUserIsRefusedWithItsPathAndReason)
{
    NEED_OTHER_USER(other);
    TempDir dir;
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    WriteAcceptingRuleFiles(shared / "Resource");
    fs::create_directory(shared / "Resource" / "PlugIns");
    fs::copy_file(BinFile("hvtest_TextA.so"), shared / "Resource" / "PlugIns" / "udp.so");
    WriteFileBytes(shared / "Resource" / "ProtocolFile.txt", "[17]\r\nName=UDP\r\nDLL=Resource/PlugIns/udp.so\r\n");
    WriteFileBytes(dir / "victim.txt", "victim's file\n");
    fs::create_symlink(dir / "victim.txt", shared / "Resource" / "FileLog.txt");
    WriteUdpCapture(shared / "capture.pcap");
    other.Own(shared);
    ::chmod(shared.c_str(), 0755);
    WriteFileBytes(dir / "settings.ini", SettingsText({"Logging=TRUE", "LogFileName=Resource/FileLog.txt", "TempFile=FALSE"}));

    ProgramRun run(shared, dir / "settings.ini", dir.Path());
    const ProgramRunResult result = RunProgram(run, {"--headless", "--replay", "capture.pcap"});
    EXPECT_EQ(ReadFileBytes(dir / "victim.txt"), "victim's file\n") << "the log followed a planted link";
    EXPECT_EQ(result.out.find("plug-in A"), std::string::npos) << "another user's plug-in ran:\n" << result.out;
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(CountLines(result.err, "Resource/Filter/src_ip.txt"), 1u) << result.err;
    EXPECT_NE(result.err.find("owned by user " + std::to_string(other.Uid())), std::string::npos) << result.err;
}

// In the victim's own working directory, a catalogue entry that names a plug-in someone else could
// have put there (or a FIFO, or a link) gives its protocol the built-in texts, with one line for it
// however many datagrams come; the victim's own plug-in runs.
TEST(HostileFolder, APluginThatIsNotTheUsersOwnKeepsTheBuiltInTextsAndIsNamedOnce)
{
    NEED_OTHER_USER(other);
    struct Case {
        const char* name;
        std::function<void(const fs::path& plugin)> plant;
        bool runs;
        bool inDrop = false;  // the plug-in lies in a folder of its own below the working directory
    };
    const std::vector<Case> cases = {
        {"own file", [](const fs::path& plugin) { fs::copy_file(BinFile("hvtest_TextA.so"), plugin); }, true},
        {"in another user's folder",
         [&](const fs::path& plugin) {
             fs::create_directories(plugin.parent_path());
             fs::copy_file(BinFile("hvtest_TextA.so"), plugin);
             other.Own(plugin.parent_path());
         },
         false, true},
        {"another user's file",
         [&](const fs::path& plugin) {
             fs::copy_file(BinFile("hvtest_TextA.so"), plugin);
             other.Own(plugin);
         },
         false},
        {"writable by others",
         [](const fs::path& plugin) {
             fs::copy_file(BinFile("hvtest_TextA.so"), plugin);
             ::chmod(plugin.c_str(), 0666);
         },
         false},
        {"a FIFO", [](const fs::path& plugin) { ASSERT_EQ(::mkfifo(plugin.c_str(), 0600), 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Under root the plug-in runner is the user nobody, who must be able to read the plug-in.
        fs::permissions(dir.Path(), fs::perms(0755));
        WriteAcceptingRuleFiles(dir / "Resource");
        const fs::path plugin = c.inDrop ? dir / "drop" / "udp.so" : dir / "udp.so";
        c.plant(plugin);
        WriteFileBytes(dir / "Resource" / "ProtocolFile.txt", "[17]\r\nName=UDP\r\nDLL=" + plugin.string() + "\r\n");
        WriteFileBytes(dir / "settings.ini", SettingsText({"TempFile=FALSE"}));
        WriteUdpCapture(dir / "capture.pcap");
        const ProgramRunResult result = RunHalvern(dir, "--headless --replay capture.pcap");
        EXPECT_EQ(result.status, 0) << result.err;
        ASSERT_EQ(Lines(result.out).size(), 3u) << result.err;
        EXPECT_EQ(CountLines(result.out, "plug-in A"), c.runs ? 3u : 0u) << result.out;
        EXPECT_EQ(result.out.find("error while processing dll function"), std::string::npos) << result.out;
        EXPECT_EQ(CountLines(result.err, plugin.string()), c.runs ? 0u : 1u) << result.err;
    }
}

// A log named in another user's folder (a link there to the victim's file, or a file of theirs) gets
// no record; the run names it once and goes on.
TEST(HostileFolder, ALogInAnotherUsersFolderOrALinkIsNeverWritten)
{
    NEED_OTHER_USER(other);
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link to the victim's file" : "another user's file");
        TempDir dir;
        WriteAcceptingRuleFiles(dir / "Resource");
        const fs::path drop = dir / "drop";
        fs::create_directory(drop);
        WriteFileBytes(dir / "victim.txt", "victim's file\n");
        const fs::path log = link ? drop / "FileLog.txt" : dir / "FileLog.txt";
        if (link) {
            fs::create_symlink(dir / "victim.txt", log);
            other.Own(drop);
        } else {
            WriteFileBytes(log, "their log\n");
            other.Own(log);
        }
        WriteFileBytes(dir / "settings.ini",
                       SettingsText({"Logging=TRUE", "LogFileName=" + log.string(), "TempFile=FALSE"}));
        WriteUdpCapture(dir / "capture.pcap");
        const ProgramRunResult result = RunHalvern(dir, "--headless --replay capture.pcap");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Lines(result.out).size(), 3u) << result.err;
        EXPECT_EQ(ReadFileBytes(dir / "victim.txt"), "victim's file\n");
        if (!link) {
            EXPECT_EQ(ReadFileBytes(log), "their log\n");
        }
        EXPECT_EQ(CountLines(result.err, "log file " + log.string()), 1u) << result.err;
    }
}

// A DNS file planted in another user's folder: a link to the victim's shell start-up file gets no
// record, and a name it offers is not believed.
TEST(HostileFolder, ADnsFileInAnotherUsersFolderIsNeitherAppendedToNorBelieved)
{
    NEED_OTHER_USER(other);
    TempDir dir;
    const fs::path work = dir / "work";
    fs::create_directories(work / "Resource");
    WriteFileBytes(dir / "bashrc", "# victim's start-up file\n");
    fs::create_symlink(dir / "bashrc", work / "Resource" / "FileDNS.txt");
    WriteFileBytes(work / "Resource" / "Names.txt", "10.0.0.1\tbank.example\r\r\n");
    other.Own(work);
    ScopedWorkingDirectory cwd(work);
    EXPECT_FALSE(AppendDnsFile("Resource/FileDNS.txt", "127.0.0.1", "localhost"));
    EXPECT_EQ(ReadFileBytes(dir / "bashrc"), "# victim's start-up file\n");
    EXPECT_EQ(LookupDnsFile("Resource/Names.txt", "10.0.0.1"), "");
}

// A FIFO in place of the DNS file: the append (which first looks at the file's last byte) and the
// lookup return at once instead of waiting for a writer.
TEST(HostileFolder, AFifoAsTheDnsFileIsNeverWaitedFor)
{
    TempDir dir;
    const fs::path fifo = dir / "FileDNS.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct IgnoredPipeSignal {
        IgnoredPipeSignal() : previous(std::signal(SIGPIPE, SIG_IGN)) {}
        ~IgnoredPipeSignal() { std::signal(SIGPIPE, previous); }
        void (*previous)(int);
    } ignored;
    bool appended = true;
    std::string name = "unset";
    const bool inTime = EndsInTime(
        [&] {
            appended = AppendDnsFile(fifo.string(), "10.0.0.1", "host.example");
            name = LookupDnsFile(fifo.string(), "10.0.0.1");
        },
        [&] { Poke(fifo); });
    EXPECT_TRUE(inTime) << "a FIFO held the name thread up";
    EXPECT_FALSE(appended);
    EXPECT_EQ(name, "");
}

// A rule file swapped for a FIFO again and again while the capture reads it: the file is opened
// once and checked on that descriptor, so no read ever waits on the FIFO.
TEST(HostileFolder, ARuleFileSwappedForAFifoNeverHoldsTheReaderUp)
{
    TempDir dir;
    const fs::path path = dir / "src_ip.txt";
    const fs::path fifo = dir / "fifo.keep";  // the FIFO keeps this name too, so a stuck reader can be freed
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteFileBytes(path, "// Filter Rules\r\n\r\n10.0.0.1\r\n");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const fs::path regular = dir / "regular.tmp";
        const fs::path link = dir / "fifo.tmp";
        while (!stop) {
            WriteFileBytes(regular, "// Filter Rules\r\n\r\n10.0.0.1\r\n");
            ::rename(regular.c_str(), path.c_str());
            if (::link(fifo.c_str(), link.c_str()) == 0)
                ::rename(link.c_str(), path.c_str());
        }
    });
    std::size_t reads = 0;
    const bool inTime = EndsInTime(
        [&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (std::chrono::steady_clock::now() < end) {
                const RuleValues rule = ReadRuleValues(path.string());
                if (rule.opened) {
                    EXPECT_EQ(rule.values, std::vector<std::string>{"10.0.0.1"});
                }
                ++reads;
            }
        },
        [&] { Poke(fifo); });
    stop = true;
    swapper.join();
    EXPECT_TRUE(inTime) << "a read waited on the FIFO after " << reads << " reads";
}

// What the capture needs but cannot have is said with its path, and the run ends with status 1
// instead of listing nothing (or everything) in silence; a missing text rule keeps its meaning.
TEST(HostileFolder, AResourceFolderOrRuleFileThatCannotBeUsedIsSaidWithStatusOne)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> spoil;
        std::string named;  // the path the line names; empty: nothing is wrong
    };
    const std::vector<Case> cases = {
        {"Resource is a file",
         [](const fs::path& dir) {
             fs::remove_all(dir / "Resource");
             WriteFileBytes(dir / "Resource", "not a folder");
         },
         "Resource"},
        {"a field rule file is a folder",
         [](const fs::path& dir) {
             fs::remove(dir / "Resource" / "Filter" / "src_ip.txt");
             fs::create_directory(dir / "Resource" / "Filter" / "src_ip.txt");
         },
         "Resource/Filter/src_ip.txt"},
        {"the text rule is a FIFO",
         [](const fs::path& dir) {
             fs::remove(dir / "Resource" / "Filter" / "text.txt");
             ASSERT_EQ(::mkfifo((dir / "Resource" / "Filter" / "text.txt").c_str(), 0600), 0);
         },
         "Resource/Filter/text.txt"},
        {"the text rule is missing", [](const fs::path& dir) { fs::remove(dir / "Resource" / "Filter" / "text.txt"); },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteAcceptingRuleFiles(dir / "Resource");
        c.spoil(dir.Path());
        WriteFileBytes(dir / "settings.ini", SettingsText({"TempFile=FALSE"}));
        WriteUdpCapture(dir / "capture.pcap");
        const ProgramRunResult result = RunHalvern(dir, "--headless --replay capture.pcap");
        if (c.named.empty()) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(Lines(result.out).size(), 3u);
            continue;
        }
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(CountLines(result.err, c.named), 1u) << result.err;
    }
}

// A settings path that is a folder cannot hold a single change: the run says so, naming it.
TEST(HostileFolder, ASettingsPathThatIsAFolderIsSaid)
{
    TempDir dir;
    WriteAcceptingRuleFiles(dir / "Resource");
    fs::create_directory(dir / "settings.ini");
    WriteUdpCapture(dir / "capture.pcap");
    const ProgramRunResult result = RunHalvern(dir, "--headless -n --replay capture.pcap");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.out).size(), 3u);
    EXPECT_EQ(CountLines(result.err, (dir / "settings.ini").string() + " cannot be used: it is a folder"), 1u)
        << result.err;
}

// Every rewrite of the settings file is durable: the new file is synced before it takes the name,
// and its folder after, so a power cut leaves the old file or the new one, never an empty one. The
// first start writes the defaults; strace shows the order of the calls.
TEST(HostileFolder, EachSettingsRewriteIsSyncedBeforeTheRenameAndItsFolderAfter)
{
    if (std::system("strace -qq -e trace=none true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace (package strace) cannot trace here";
    TempDir dir;
    WriteAcceptingRuleFiles(dir / "Resource");
    WriteUdpCapture(dir / "capture.pcap");
    const fs::path trace = dir / "trace.txt";
    // LeakSanitizer cannot work under ptrace: a sanitizer build runs without it here.
    const std::string command = "cd '" + dir.Path().string() + "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" HALVERN_SETTINGS='" + (dir / "settings.ini").string() +
                                "' TMPDIR='" + dir.Path().string() + "' strace -qq -f -e trace=fsync,rename,renameat,renameat2 -o '" +
                                trace.string() + "' '" + BinFile("halvern").string() +
                                "' --headless -n --replay capture.pcap >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The calls in order, each reduced to its name and, for a rename, whether it names the settings file.
    std::vector<std::string> calls;
    for (const std::string& line : Lines(ReadFileBytes(trace))) {
        if (line.find("fsync(") != std::string::npos)
            calls.push_back("fsync");
        else if (line.find("rename") != std::string::npos && line.find("settings.ini\"") != std::string::npos)
            calls.push_back("rename");
    }
    std::size_t renames = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] != "rename")
            continue;
        ++renames;
        EXPECT_TRUE(i > 0 && calls[i - 1] == "fsync") << "rename " << renames << " of an unsynced file";
        EXPECT_TRUE(i + 1 < calls.size() && calls[i + 1] == "fsync") << "rename " << renames << " without a folder sync";
    }
    EXPECT_GE(renames, 1u) << ReadFileBytes(trace);
}
