// The settings file replaced by garbage, made read-only, deleted while in use, and its writer killed mid-write.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "settings/CSettingsStore.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

// The test's own environment, which posix_spawn hands on to the writer process.
extern char** environ;

namespace {

// The standard fixes the output of mt19937 for a given seed, so the same size and seed give the
// same garbage in each run and a failure can be repeated.
std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

}  // namespace

TEST(SettingsGarbage, ReadsGiveEmptyAndFalseAndAWriteStillReadsBack)
{
    struct Case {
        const char* what;
        std::string content;
    };
    // The text with NUL bytes needs its length of 44, as a string built from the bare literal
    // would end at the leading NUL and be empty. Its other NULs split the key Version and the
    // value TRUE, so neither may be recognised. The 10 MB value starts with the T of TRUE but must
    // still read as false.
    const Case cases[] = {
        {"binary bytes", RandomBytes(1 << 16, 7)},
        {"a 10 MB line", std::string(10'000'000, 'x')},
        {"a 10 MB value", "[Halvern]\r\nAutoStart=" + std::string(10'000'000, 'T') + "\r\n"},
        {"NUL bytes", std::string("\0[Halvern]\r\nVer\0sion=1\r\nAutoStart=TR\0UE\r\n\0\0\0", 44)},
        {"only line ends", std::string(100000, '\r') + std::string(100000, '\n')},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = (dir / "settings.ini").string();
        WriteFileBytes(path, c.content);
        const CSettingsStore settings(path);
        EXPECT_FALSE(settings.GetBool("AutoStart")) << c.what;
        EXPECT_EQ(settings.GetString("Version"), "") << c.what;
        EXPECT_EQ(settings.GetString("LogFileName"), "") << c.what;
        ASSERT_TRUE(settings.SetString("TempFileMaxSZ", "12")) << c.what;
        EXPECT_EQ(settings.GetString("TempFileMaxSZ"), "12") << c.what;
        // A second store on the same path has seen nothing of the write, so it shows that the
        // value reached the file and not just the first store.
        EXPECT_EQ(CSettingsStore(path).GetString("TempFileMaxSZ"), "12") << c.what;
    }
}

TEST(SettingsGarbage, FileReplacedOrDeletedWhileInUseIsSeenByTheNextRead)
{
    TempDir dir;
    const std::string path = (dir / "settings.ini").string();
    // One store object is kept through all the steps below; a value it remembered from an earlier
    // read would show up as a stale TRUE.
    const CSettingsStore settings(path);
    ASSERT_TRUE(settings.SetBool("AutoStart", true));
    ASSERT_TRUE(settings.GetBool("AutoStart"));

    WriteFileBytes(path, RandomBytes(4096, 3));
    EXPECT_FALSE(settings.GetBool("AutoStart")) << "garbage written by someone else is read at once";

    std::filesystem::remove(path);
    EXPECT_FALSE(settings.GetBool("AutoStart"));
    EXPECT_EQ(settings.GetString("AutoStart"), "");
    ASSERT_TRUE(settings.SetString("Logging", "TRUE")) << "a write creates the file again";
    EXPECT_TRUE(settings.GetBool("Logging"));
    // The file made by the write must hold only what was written now. An AutoStart of TRUE here
    // would mean that the store brought back settings from the deleted file.
    EXPECT_FALSE(settings.GetBool("AutoStart"));
}

// A settings file the user made read-only is left alone: the write fails and the old text stays.
TEST(SettingsReadOnly, WriteFailsAndTheFileStaysAsItWas)
{
    TempDir dir;
    const std::string path = (dir / "settings.ini").string();
    ASSERT_TRUE(CSettingsStore(path).SetString("TempFileMaxSZ", "5"));
    const std::string before = ReadFileBytes(path);
    ::chmod(path.c_str(), 0444);

    const CSettingsStore settings(path);
    // Mode 0444 does not stop root from writing, nor does it stop a rename over the file, so the
    // refusal is checked for both setters and not taken for granted.
    EXPECT_FALSE(settings.SetString("TempFileMaxSZ", "9"));
    EXPECT_FALSE(settings.SetBool("AutoStart", true));
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(settings.GetString("TempFileMaxSZ"), "5");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. A file swapped for a new one
    // with a default mode would be noticed here even if its text were the same.
    EXPECT_EQ(info.st_mode & 07777, 0444u);
}

// A writer killed at random moments leaves the old or the new file, never a mixture of both.
TEST(SettingsKilledWriter, FileIsAlwaysOneWholeVersion)
{
    TempDir dir;
    const std::string path = (dir / "settings.ini").string();
    // A whole file exists before the first writer starts, so a missing file after a kill is a
    // failure even in the first round. The Version entry must also survive each rewrite.
    ASSERT_TRUE(CSettingsStore(path).SetString("Version", "60100"));
    const std::string writer = HALVERN_BIN_DIR "/faults_settings_writer";
    std::mt19937 random(11);
    unsigned long long last = 0;
    int versionsSeen = 0;
    // Each rewrite syncs the file and its folder, which a busy disk makes slow: the rounds go on
    // (up to 200) until more than 20 of them have seen a whole version, so the kills keep falling
    // at random moments of real writes however fast the disk is.
    for (int round = 0; round < 200 && versionsSeen <= 20; ++round) {
        // The writer is told to go on after the last version seen, for example from 42 when 41 was
        // read, so the counter can only grow from round to round.
        const std::string start = std::to_string(last + 1);
        std::vector<char*> argv{const_cast<char*>(writer.c_str()), const_cast<char*>(path.c_str()),
                                const_cast<char*>(start.c_str()), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(::posix_spawn(&pid, writer.c_str(), nullptr, nullptr, argv.data(), environ), 0);
        // The pause lies between 2 ms and just under 32 ms, so a kill can hit the start of the
        // process as well as a later rewrite.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 30000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A writer that had already ended, perhaps with an error, was not interrupted, and a whole
        // file after it would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: status " << status;

        const std::optional<std::string> bytes = ReadWholeFile(path);
        ASSERT_TRUE(bytes.has_value()) << "round " << round << ": the file is gone";
        const IniDocument document = IniDocument::Parse(*bytes);
        EXPECT_EQ(document.Get("Halvern", "Version").value_or(""), "60100") << "round " << round;
        const std::string counter = document.Get("Halvern", "Counter").value_or("");
        if (counter.empty())
            continue;  // killed before its first write completed
        EXPECT_EQ(document.Get("Halvern", "Marker").value_or(""), "start") << "round " << round;
        const unsigned long long n = std::stoull(counter);
        // Version n is its number and a bar, repeated until the text has at least 3000 characters:
        // 12 gives "12|" a thousand times. stoull stops at the first bar, so the first unit
        // decides what all the others must be, and a piece of another version breaks the
        // comparison.
        const std::string unit = std::to_string(n) + "|";
        std::string expected;
        while (expected.size() < 3000)
            expected += unit;
        ASSERT_EQ(counter, expected) << "round " << round << ": a mixed version";
        // Equality is allowed because a writer killed before its first write leaves the version of
        // the round before.
        EXPECT_GE(n, last) << "round " << round;
        EXPECT_EQ(CSettingsStore(path).GetString("Counter"), counter);
        last = n;
        ++versionsSeen;
    }
    EXPECT_GT(versionsSeen, 20) << "the writer must get some writes done before it is killed";
    std::printf("killed writer: %d rounds with a whole version, last version %llu\n", versionsSeen, last);
}
