// Soak: a minute of UDP at the sender's top rate across a veth pair into the headless program with the temporary store on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/support/NetnsTest.h"
#include "platform/SystemInfo.h"
#include "tests/support/TempDir.h"

// Floods the headless program with UDP from the other side of a veth pair and checks its row
// numbers, memory, drop report and exit status. A sink and the program start on side A, a sender
// on side B. A reader thread consumes the program's rows from a pipe while the main thread samples
// its memory once a second. Shutdown has a fixed order: the sender finishes, the program gets
// SIGTERM and is reaped, and only then is the reader joined and its results read.
extern char** environ;

namespace {

// Starts argv with standard output into outFd (or /dev/null) and standard error into errPath.
pid_t Spawn(const std::vector<std::string>& arguments, int outFd, const std::string& errPath,
            const std::vector<std::string>& extraEnv = {})
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made in the child does not inherit close-on-exec, so the pipe end survives as
    // standard output although the pipe itself was opened with O_CLOEXEC.
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    // The casts only satisfy the signature of posix_spawn, which does not change the strings. The
    // pointers refer into arguments, which outlives the call.
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The extra entries come before the inherited ones, so a lookup that takes the first match
    // finds them even if the same name is already set.
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn takes a path and does not search PATH, so the first argument must name the file.
    // Failure is reported as a nonzero return value, which becomes a pid of -1 here.
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Reads the resident size from the process's status file. The 6 skips "VmRSS:", and atol passes
// over the blanks and stops at the unit, so "VmRSS:   5120 kB" gives 5120. The result is -1 if the
// file or that line is missing, as after the process has ended.
long RssKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Caps the run at 60 seconds and falls back to 60 for anything that is not a positive number: "5"
// gives 5, "600" gives 60, and "0" or "abc" gives 60.
int SoakSeconds()
{
    const char* text = std::getenv("HALVERN_SOAK_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 60;
    return seconds > 0 ? std::min(seconds, 60) : 60;
}

}  // namespace

class HeadlessSoak : public NetnsTest {};

TEST_F(HeadlessSoak, MinuteOfFloodKeepsNumbersWholeAndMemoryFlat)
{
    TempDir dir;
    WriteAcceptingRuleFiles(dir / "Resource");
    std::filesystem::create_directory(dir / "tmp");
    WriteFileBytes(dir / "settings.ini", "[Halvern]\r\nAutoDNSResolve=FALSE\r\nTempFile=TRUE\r\nTempFileMaxSZ=2\r\n"
                                         "Logging=FALSE\r\nVersion=" + KernelVersionText() + "\r\n");
    const int seconds = SoakSeconds();
    const std::string address = Ns().Address(Netns::Side::A);
    const std::string flood = HALVERN_BIN_DIR "/udp_flood";

    int out[2];
    // Close-on-exec keeps the sink and the sender from inheriting the write end. If either held it
    // open, the reader would not see end of file when the program exits.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    pid_t program = -1;
    pid_t sink = -1;
    Ns().Run(Netns::Side::A, [&] {
        // The loopback keeps no IPv4 address, so the veth address is interface index 0.
        ASSERT_EQ(std::system("ip addr flush dev lo"), 0);
        sink = Spawn({flood, "sink", address, "9", std::to_string(seconds + 10)}, -1, (dir / "sink.txt").string());
        const std::string cwd = std::filesystem::current_path().string();
        // A spawned process inherits the working directory, so it is switched around this one
        // start, to the folder that holds Resource, and then put back.
        std::filesystem::current_path(dir.Path());
        program = Spawn({HALVERN_BIN_DIR "/halvern", "--headless", "--count", "400000000"}, out[1],
                        (dir / "stderr.txt").string(),
                        {"HALVERN_SETTINGS=" + (dir / "settings.ini").string(), "TMPDIR=" + (dir / "tmp").string()});
        std::filesystem::current_path(cwd);
    });
    ::close(out[1]);
    // A failed ASSERT inside the lambda leaves only the lambda, so a start that did not happen
    // shows up here as a pid still at -1.
    ASSERT_GT(program, 0);
    ASSERT_GT(sink, 0);

    // Rows are checked as they stream: numbers run 1, 2, 3, ... without a gap.
    std::uint64_t rows = 0;
    // The reader thread writes this flag and the row count without a lock, so the main thread may
    // read them only after the join.
    bool gapless = true;
    std::thread reader([&] {
        FILE* in = ::fdopen(out[0], "r");
        char* line = nullptr;
        std::size_t capacity = 0;
        while (::getline(&line, &capacity, in) > 0) {
            ++rows;
            // Compares the number that opens the line with the count of lines so far. If row 3
            // were missing, the third line would start with 4 and the flag would stay false from
            // then on.
            if (std::strtoull(line, nullptr, 10) != rows)
                gapless = false;
        }
        std::free(line);
        std::fclose(in);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the program opens its socket
    pid_t sender = -1;
    Ns().Run(Netns::Side::B, [&] {
        const int sendOut = ::open((dir / "send.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        sender = Spawn({flood, "send", address, "9", "0", std::to_string(seconds)}, sendOut,
                       (dir / "send_err.txt").string());
        ::close(sendOut);
    });
    ASSERT_GT(sender, 0);

    // Memory after a warm-up against the highest seen later; the program keeps no rows.
    long warm = -1;
    long peak = 0;
    for (int s = 0; s < seconds; ++s) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const long rss = RssKiB(program);
        // The baseline is taken a quarter into the run, at the latest at s = 5: a 60 second run
        // uses s = 5, an 8 second run s = 2. It also becomes the first candidate for the peak.
        if (s == std::min(5, seconds / 4))
            warm = rss;
        if (warm > 0)
            peak = std::max(peak, rss);
    }
    int status = 0;
    ::waitpid(sender, &status, 0);
    // Gives the program time to work through datagrams still queued when the sender stopped.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::kill(program, SIGTERM);
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    // The loop in the reader ends at end of file, which comes once the program has exited and its
    // end of the pipe is closed.
    reader.join();
    ::kill(sink, SIGTERM);
    ::waitpid(sink, nullptr, 0);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const std::string err = ReadFileBytes(dir / "stderr.txt");
    std::string sent = ReadFileBytes(dir / "send.txt");
    for (char& c : sent)
        if (c == '\n')
            c = ' ';
    const std::size_t dropped = err.find("dropped: ");
    ASSERT_NE(dropped, std::string::npos) << err;
    std::string droppedText = err.substr(dropped);
    droppedText = droppedText.substr(0, droppedText.find('\n'));
    std::printf("soak %d s: %s rows %llu, %s, memory %ld KiB after warm-up, peak %ld KiB\n", seconds,
                sent.c_str(), static_cast<unsigned long long>(rows), droppedText.c_str(), warm, peak);
    EXPECT_GT(rows, 1000u);
    // Datagrams the program did not list must show up in the kernel's drop count.
    const std::uint64_t sentCount = std::strtoull(sent.c_str() + sent.find("sent:") + 5, nullptr, 10);
    const std::uint64_t droppedCount = std::strtoull(droppedText.c_str() + 9, nullptr, 10);
    EXPECT_LE(rows, sentCount);
    // A shortfall of up to a tenth passes without a reported drop. With 1,000,000 sent, the drop
    // count must be above zero only when fewer than 900,000 rows were listed.
    if (rows < sentCount * 9 / 10) {
        EXPECT_GT(droppedCount, 0u) << "most datagrams went unlisted, yet no drop was reported";
    }
    EXPECT_TRUE(gapless) << "row numbers have a gap";
    ASSERT_GT(warm, 0);
    EXPECT_LT(peak, warm + 32 * 1024) << "memory grew by more than 32 MiB while no rows are kept";
    EXPECT_EQ(err.find("could not be written"), std::string::npos) << err;
}
