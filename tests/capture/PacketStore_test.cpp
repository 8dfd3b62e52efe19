// Tests of the temporary packet folder: names, exact bytes, size cap, purge order, clear and planted paths.
#include "capture/PacketStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/DescribeBytes.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Byte i is the low byte of i * 7 + i / 256. Since 7 is odd, each block of 256 bytes holds every
// byte value once, zero, CR and LF included. The i / 256 part shifts each block by one: byte 0 is
// 0 but byte 256 is 1793 & 0xFF = 1, so a lost or repeated block shows up in a comparison.
std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// Sorted because a directory iterator gives no fixed order. The order is by character, so "100_t"
// comes before "10_t" ('0' sorts below '_'). A folder that does not exist throws, so an empty
// result also means the folder is there.
std::vector<std::string> FileNames(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Must run after the file is stored, since writing sets the time to now. A failed ASSERT here
// returns from this helper only; the calling test goes on.
void SetModified(const fs::path& file, time_t seconds)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class PacketStoreTest : public ::testing::Test {
protected:
    std::string Usual() const { return (m_dir.Path() / "~hv_tmp").string() + "/"; }
    // Goes through GetTempFolder, which makes the folder when it is gone. Tests that must not
    // bring it back by looking use Usual() instead.
    fs::path FolderPath() { return fs::path(m_folder.GetTempFolder()); }
    bool Store(const std::string& name, std::string bytes) { return m_folder.StoreDatagram(name, DescribeBytes(bytes)); }

    // Declared before m_folder, whose initializer reads its path.
    TempDir m_dir;
    PacketStore m_folder{m_dir.Path().string()};
};

TEST(PacketStoreName, ReplacesSeparatorsInNumberAndTime)
{
    struct Case {
        const char* number;
        const char* time;
        const char* expected;
    };
    // Colons, slashes and dots each become an underscore, and one more joins number and time. The
    // last row shows that the number's text is treated the same way.
    const Case cases[] = {
        {"15", "14:05:09/21.12.2003", "15_14_05_09_21_12_2003"},
        {"1", "00:00:00/01.01.2004", "1_00_00_00_01_01_2004"},
        {"7/8", "a.b:c", "7_8_a_b_c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PacketStore::FileName(c.number, c.time), c.expected) << c.number << " " << c.time;
    // A row's number as a number gives the same name as its text.
    for (const std::uint64_t number : {0ull, 15ull, 18446744073709551615ull})
        EXPECT_EQ(PacketStore::FileName(number, "14:05:09/21.12.2003"),
                  PacketStore::FileName(std::to_string(number), "14:05:09/21.12.2003"));
}

TEST(PacketStoreCap, ReadsLeadingNumberInMillions)
{
    // Dividing before multiplying gives the largest whole number of millions that fits:
    // 9,223,372,036,854,000,000. Settings too large for 64 bits stop at this value, or at its
    // negative, instead of wrapping.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max() / 1'000'000 * 1'000'000;
    struct Case {
        const char* text;
        std::int64_t expected;
    };
    // Leading blanks and one sign are accepted, and reading ends at the first character that is
    // not a digit. A second sign or a blank after the sign leaves no number, which counts as 0.
    const Case cases[] = {
        {"5", 5'000'000},
        {" +7x", 7'000'000},
        {"\t 12 MB", 12'000'000},
        {"2148", 2'148'000'000},  // beyond 32 bits
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"+-3", 0},
        {"- 3", 0},
        {"-3", -3'000'000},
        {"99999999999999999999999", kLargest},
        {"-99999999999999999999999", -kLargest},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PacketStore::CapFromSetting(c.text), c.expected) << '"' << c.text << '"';
}

TEST_F(PacketStoreTest, CreatesPrivateFolderAtUsualPath)
{
    ASSERT_EQ(m_folder.GetTempFolder(), Usual());
    struct stat info {};
    ASSERT_EQ(::lstat(Usual().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(PacketStoreTest, DefaultBaseIsTmpdir)
{
    // The trailing slash must not be doubled in the result, which is compared as text.
    ScopedEnv tmpdir("TMPDIR", m_dir.Path().string() + "/");
    PacketStore fromEnvironment;
    EXPECT_EQ(fromEnvironment.GetTempFolder(), Usual());
}

TEST_F(PacketStoreTest, StoresExactlyTheDatagramBytes)
{
    // Size 0 must give a file and an empty string, not the nullopt of a missing file. 65535 is the
    // largest size ReadDatagram returns whole.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1500}, std::size_t{65535}}) {
        std::string bytes = Pattern(size);
        const std::string name = "1_" + std::to_string(size);
        ASSERT_TRUE(Store(name, bytes)) << size;
        EXPECT_EQ(ReadFileBytes(FolderPath() / name), bytes) << size;
        EXPECT_EQ(m_folder.ReadDatagram(name), bytes) << size;
        struct stat info {};
        ASSERT_EQ(::stat((FolderPath() / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST_F(PacketStoreTest, StoringAgainEmptiesTheOldFile)
{
    ASSERT_TRUE(Store("3_x", Pattern(100)));
    // The explicit length keeps the zero byte and the z; without it the string would end after
    // "\r\n". Had the old file not been emptied, 96 of its 100 bytes would follow these four.
    const std::string shorter("\r\n\0z", 4);
    ASSERT_TRUE(Store("3_x", shorter));
    EXPECT_EQ(ReadFileBytes(FolderPath() / "3_x"), shorter);
}

TEST_F(PacketStoreTest, ReadsAtMost65535BytesAndNothingWhenMissing)
{
    const std::string big = Pattern(70000);
    // Written directly, past StoreDatagram, so that the limit under test is the reader's own: the
    // last 4,465 bytes are left out.
    WriteFileBytes(FolderPath() / "big", big);
    EXPECT_EQ(m_folder.ReadDatagram("big"), big.substr(0, 65535));
    EXPECT_EQ(m_folder.ReadDatagram("missing"), std::nullopt);
}

TEST_F(PacketStoreTest, NamesThatLeaveTheFolderAreRefused)
{
    // The store's folder lies directly in m_dir, so "../outside" names a file that exists. A
    // refusal to read it therefore comes from the name, not from a missing file.
    WriteFileBytes(m_dir / "outside", "secret");
    for (const char* name : {"", ".", "..", "../outside", "a/b"}) {
        EXPECT_FALSE(Store(name, "data")) << name;
        EXPECT_EQ(m_folder.ReadDatagram(name), std::nullopt) << name;
    }
    EXPECT_EQ(ReadFileBytes(m_dir / "outside"), "secret");
}

TEST_F(PacketStoreTest, ClearDeletesEveryFileAndKeepsTheFolder)
{
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(Store(std::to_string(i) + "_t", Pattern(10)));
    m_folder.ClearTempFolder();
    EXPECT_TRUE(FileNames(Usual()).empty());
    EXPECT_TRUE(fs::is_directory(Usual()));
    EXPECT_TRUE(Store("1_t", "again"));
}

TEST_F(PacketStoreTest, RemoveDeletesTheFolderAndGetMakesItAgain)
{
    ASSERT_EQ(m_folder.GetTempFolder(), Usual());
    m_folder.RemoveTempFolder();
    EXPECT_FALSE(fs::exists(Usual()));
    EXPECT_EQ(m_folder.GetTempFolder(), Usual());
    EXPECT_TRUE(fs::is_directory(Usual()));
}

TEST_F(PacketStoreTest, FolderRemovedUnderneathIsMadeAgain)
{
    ASSERT_TRUE(Store("1_a", "one"));
    fs::remove_all(Usual());
    ASSERT_TRUE(Store("2_b", "two"));
    // Looks through Usual() so that Store alone has to have made the folder again.
    EXPECT_EQ(ReadFileBytes(fs::path(Usual()) / "2_b"), "two");
    EXPECT_EQ(m_folder.GetTempFolder(), Usual());
}

TEST_F(PacketStoreTest, PurgeDeletesOldestFirstUntilEnoughIsFreed)
{
    // Written in name order but aged differently: the modification time decides.
    const std::pair<const char*, time_t> files[] = {{"1_a", 3000}, {"2_b", 1000}, {"3_c", 2000}};
    for (const auto& [name, modified] : files) {
        ASSERT_TRUE(Store(name, Pattern(1000)));
        SetModified(FolderPath() / name, modified);
    }
    // By age the order is 2_b, 3_c, 1_a. Asking for 1000 is met exactly by 2_b; asking for 1 then
    // takes the whole of 3_c, as files go only as a whole; asking for 0 deletes nothing.
    m_folder.PurgeTempFolder(1000);
    EXPECT_EQ(FileNames(Usual()), (std::vector<std::string>{"1_a", "3_c"}));
    m_folder.PurgeTempFolder(1);
    EXPECT_EQ(FileNames(Usual()), (std::vector<std::string>{"1_a"}));
    m_folder.PurgeTempFolder(0);
    EXPECT_EQ(FileNames(Usual()), (std::vector<std::string>{"1_a"}));
}

TEST_F(PacketStoreTest, PurgeBreaksTiesByRowNumber)
{
    for (const char* name : {"100_t", "10_t", "9_t", "9_u"}) {
        ASSERT_TRUE(Store(name, Pattern(10)));
        SetModified(FolderPath() / name, 5000);
    }
    // With equal times the number before the underscore decides, compared as a number: 9 goes
    // before 10 and 100, where text order would start with 100_t. One file frees 10 of the 15
    // bytes, so a second must go, and both files of row 9 are deleted.
    m_folder.PurgeTempFolder(15);
    EXPECT_EQ(FileNames(Usual()), (std::vector<std::string>{"100_t", "10_t"}));
}

TEST_F(PacketStoreTest, PurgeAskingMoreThanTheFolderHoldsDeletesEverything)
{
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(Store(std::to_string(i) + "_t", Pattern(1'000'000)));
    m_folder.PurgeTempFolder(6'000'000);
    EXPECT_TRUE(FileNames(Usual()).empty());
}

// The order must match kNames in PlantedName, which is indexed by the enumerator's value. A new
// enumerator also has to be listed in the instantiation below, or it is not run.
enum class Planted { Symlink, File, OpenFolder, GroupFolder, SearchableFolder, ForeignFolder };

std::string PlantedName(const ::testing::TestParamInfo<Planted>& planted)
{
    static constexpr const char* kNames[] = {"Symlink",     "File",             "OpenFolder",
                                             "GroupFolder", "SearchableFolder", "ForeignFolder"};
    return kNames[static_cast<int>(planted.param)];
}

class PlantedPathTest : public PacketStoreTest, public ::testing::WithParamInterface<Planted> {};

TEST_P(PlantedPathTest, IsNotUsed)
{
    // Without the trailing slash of Usual(), so that a link or file can be made at this path and
    // "-" appended to it.
    const fs::path usual = m_dir / "~hv_tmp";
    const fs::path victim = m_dir / "victim";
    fs::create_directory(victim);
    switch (GetParam()) {
    case Planted::Symlink:
        fs::create_directory_symlink(victim, usual);
        break;
    case Planted::File:
        WriteFileBytes(usual, "planted");
        break;
    case Planted::OpenFolder:
    case Planted::GroupFolder:
    case Planted::SearchableFolder:
        // chmod follows because the umask can remove bits from the mode of a new folder. The three
        // modes open the folder to everyone, to the group for reading, and to others for searching
        // only; any of these is enough to rule it out.
        fs::create_directory(usual);
        ::chmod(usual.c_str(), GetParam() == Planted::OpenFolder ? 0777 : GetParam() == Planted::GroupFolder ? 0750 : 0701);
        break;
    case Planted::ForeignFolder:
        // With CI set the test is not skipped: without root the chown below fails, so the gap
        // shows as a failure.
        if (::geteuid() != 0 && std::getenv("CI") == nullptr)
            GTEST_SKIP() << "giving a folder to another user needs root";
        // The mode is the 0700 the store itself uses, leaving the foreign owner as the only reason
        // to refuse the folder.
        fs::create_directory(usual);
        ::chmod(usual.c_str(), 0700);
        ASSERT_EQ(::chown(usual.c_str(), 54321, 54321), 0);
        break;
    }

    const std::string used = m_folder.GetTempFolder();
    ASSERT_FALSE(used.empty());
    EXPECT_NE(used, usual.string() + "/");
    // rfind from position 0 tests for a prefix: the replacement folder sits beside the usual path,
    // its name continued after a dash.
    EXPECT_EQ(used.rfind(usual.string() + "-", 0), 0u) << used;
    struct stat info {};
    ASSERT_EQ(::lstat(used.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    ASSERT_TRUE(Store("1_x", "bytes"));
    EXPECT_EQ(ReadFileBytes(fs::path(used) / "1_x"), "bytes");
    EXPECT_TRUE(fs::is_empty(victim));
    // What was planted must stay as it was. For the symlink, the check that victim is empty
    // already covers this.
    if (GetParam() == Planted::File) {
        EXPECT_EQ(ReadFileBytes(usual), "planted");
    } else if (GetParam() != Planted::Symlink) {
        EXPECT_TRUE(fs::is_empty(usual));
    }
}

INSTANTIATE_TEST_SUITE_P(AtFolderPath, PlantedPathTest,
                         ::testing::Values(Planted::Symlink, Planted::File, Planted::OpenFolder, Planted::GroupFolder,
                                           Planted::SearchableFolder, Planted::ForeignFolder),
                         PlantedName);

TEST_F(PacketStoreTest, SymlinkAtAPacketFileNameIsNotFollowed)
{
    const fs::path folder = FolderPath();
    WriteFileBytes(m_dir / "victim", "keep");
    fs::create_symlink(m_dir / "victim", folder / "15_x");
    // The target does not exist, so an open that followed the link could create it outside the
    // folder.
    fs::create_symlink(m_dir / "created", folder / "16_x");

    EXPECT_FALSE(Store("15_x", "overwrite"));
    EXPECT_FALSE(Store("16_x", "create"));
    EXPECT_EQ(ReadFileBytes(m_dir / "victim"), "keep");
    EXPECT_FALSE(fs::exists(m_dir / "created"));
    EXPECT_TRUE(fs::is_symlink(folder / "15_x"));
    EXPECT_EQ(m_folder.ReadDatagram("15_x"), std::nullopt);
}

TEST_F(PacketStoreTest, StoresAndClearsFromTwoThreads)
{
    // The asserts stand before the thread starts and after it is joined: one that returned in
    // between would destroy a joinable thread, which ends the process.
    ASSERT_FALSE(m_folder.GetTempFolder().empty());
    // The results of Store are not checked here, and a file may be deleted as soon as it is
    // written. What counts is that the store still works and clears once both threads are done.
    std::thread writer([this] {
        for (int i = 1; i <= 300; ++i)
            Store(std::to_string(i) + "_t", Pattern(64));
    });
    for (int i = 0; i < 50; ++i) {
        m_folder.ClearTempFolder();
        m_folder.PurgeTempFolder(128);
    }
    writer.join();
    ASSERT_TRUE(Store("301_t", Pattern(64)));
    EXPECT_EQ(m_folder.ReadDatagram("301_t"), Pattern(64));
    m_folder.ClearTempFolder();
    EXPECT_TRUE(FileNames(Usual()).empty());
}

}  // namespace
