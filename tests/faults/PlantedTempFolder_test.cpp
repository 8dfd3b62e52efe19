// A pre-planted "~hv_tmp" that is not a private folder of ours is neither used nor emptied by the program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/Datagrams.h"
#include "tests/faults/FaultFixtures.h"
#include "tests/support/PcapWriter.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The order of the enumerators matters: PlantedName uses the value as an index into its name
// table, so a new kind needs its name at the same position, its own creation in the first switch
// of the test and its own check in the second.
enum class Planted { Symlink, File, OpenFolder, ForeignFolder };

class PlantedTempFolder : public ::testing::TestWithParam<Planted> {};

std::string PlantedName(const ::testing::TestParamInfo<Planted>& planted)
{
    static constexpr const char* kNames[] = {"Symlink", "File", "OpenFolder", "ForeignFolder"};
    return kNames[static_cast<int>(planted.param)];
}

}  // namespace

TEST_P(PlantedTempFolder, HeadlessReplayStoresElsewhereAndLeavesItAlone)
{
    // An ordinary user cannot chown to someone else, so this kind is skipped there. With CI set
    // the test goes on regardless, and a run without root then fails at the chown assertions
    // instead of being passed over unnoticed.
    if (GetParam() == Planted::ForeignFolder && ::geteuid() != 0 && std::getenv("CI") == nullptr)
        GTEST_SKIP() << "giving a folder to another user needs root";
    TempDir dir;
    WriteAcceptingRuleFiles(dir / "Resource");
    WriteFileBytes(dir / "settings.ini", SettingsText({"TempFile=TRUE", "Logging=FALSE"}));
    PcapWriter capture(101);
    for (std::uint32_t i = 0; i < 5; ++i)
        capture.Add(MakeIpv4(17, "10.3.0." + std::to_string(i + 1), "10.2.0.1", 60), 1100000000 + i);
    capture.Write(dir / "five.pcap");

    const fs::path tmp = dir / "tmp";
    const fs::path planted = tmp / "~hv_tmp";
    // The victim lies beside tmp, not in it, so the later listing of tmp holds nothing but the
    // planted entry. It is made for every kind, which lets the checks on it run without a case
    // distinction.
    const fs::path victim = dir / "victim";
    fs::create_directories(tmp);
    fs::create_directory(victim);
    WriteFileBytes(victim / "keep", "victim's file");
    switch (GetParam()) {
    // The link leads to an existing folder with a file in it, so a program that followed the link
    // and emptied the folder would delete victim/keep.
    case Planted::Symlink:
        fs::create_directory_symlink(victim, planted);
        break;
    case Planted::File:
        WriteFileBytes(planted, "planted file");
        break;
    case Planted::OpenFolder:
    case Planted::ForeignFolder:
        // The mode is set by a separate chmod because the umask would cut down the one given at
        // creation. The open folder differs from a private one by its mode 0777, the foreign one
        // has the private mode 0700 and differs only by its owner.
        fs::create_directory(planted);
        WriteFileBytes(planted / "keep", "someone's file");
        ::chmod(planted.c_str(), GetParam() == Planted::OpenFolder ? 0777 : 0700);
        if (GetParam() == Planted::ForeignFolder) {
            ASSERT_EQ(::chown((planted / "keep").c_str(), 54321, 54321), 0);
            ASSERT_EQ(::chown(planted.c_str(), 54321, 54321), 0);
        }
        break;
    }

    const ProgramRunResult run = RunProgram(ProgramRun(dir.Path(), dir / "settings.ini", tmp), {"--headless", "--replay", "five.pcap"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).size(), 5u) << run.err;

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp))
        left.push_back(entry.path().filename().string());
    // The order of a directory listing is unspecified, but with a single expected name no sorting
    // is needed.
    EXPECT_EQ(left, std::vector<std::string>{"~hv_tmp"}) << "the program's own folder is removed at the end";

    // Start-up empties and shut-down removes only the folder the program made for itself.
    std::vector<std::string> victimFiles;
    for (const auto& entry : fs::directory_iterator(victim))
        victimFiles.push_back(entry.path().filename().string());
    EXPECT_EQ(victimFiles, std::vector<std::string>{"keep"});
    EXPECT_EQ(ReadFileBytes(victim / "keep"), "victim's file");
    switch (GetParam()) {
    case Planted::Symlink:
        // is_symlink looks at the link itself, so a link replaced by a real folder fails here.
        EXPECT_TRUE(fs::is_symlink(planted));
        break;
    case Planted::File:
        EXPECT_EQ(ReadFileBytes(planted), "planted file");
        break;
    case Planted::OpenFolder:
    case Planted::ForeignFolder: {
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(planted))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"keep"});
        EXPECT_EQ(ReadFileBytes(planted / "keep"), "someone's file");
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(AtTheUsualPath, PlantedTempFolder,
                         ::testing::Values(Planted::Symlink, Planted::File, Planted::OpenFolder, Planted::ForeignFolder),
                         PlantedName);
