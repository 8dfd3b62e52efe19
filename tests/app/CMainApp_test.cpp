// Start-up passes: default settings, resource folders and rule files, and the emptied temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/CMainApp.h"
#include "settings/CSettingsStore.h"
#include "platform/SystemInfo.h"
#include "tests/support/TempDir.h"
#include "settings/SettingKeys.h"

namespace {

// A fresh working directory with its own settings file and temporary folder.
struct StartupFixture : ::testing::Test {
    // Members are built in this order and destroyed in reverse. The directory must come first,
    // because the others use its path, and it outlives them.
    TempDir dir;
    ScopedWorkingDirectory cwd{dir.Path()};
    ScopedEnv settings{"HALVERN_SETTINGS", (dir / "settings.ini").string()};
    ScopedEnv tmp{"TMPDIR", (dir / "tmp").string()};
    // The body runs after all members are built, so TMPDIR already names this folder before it
    // exists.
    StartupFixture() { std::filesystem::create_directory(dir / "tmp"); }
};

// Eleven of the twelve settings. The twelfth, Version, depends on the running kernel, so the test
// appends it.
const char* const kDefaultSettings =
    "[Halvern]\r\n"
    "AlwaysOnTop=FALSE\r\n"
    "AutoDNSResolve=TRUE\r\n"
    "AutoScroll=TRUE\r\n"
    "AutoStart=TRUE\r\n"
    "DNSFileLocation=Resource/FileDNS.txt\r\n"
    "LogFileName=Resource/FileLog.txt\r\n"
    "Logging=FALSE\r\n"
    "TempFile=TRUE\r\n"
    "TempFileMaxSZ=5\r\n"
    "Transparent=FALSE\r\n"
    "UseDNSFile=TRUE\r\n";

}  // namespace

TEST_F(StartupFixture, FirstStartWritesTheTwelveDefaults)
{
    CMainApp app;
    app.WriteDefaultSettings();
    EXPECT_EQ(ReadFileBytes(dir / "settings.ini"),
              std::string(kDefaultSettings) + "Version=" + KernelVersionText() + "\r\n");
}

TEST_F(StartupFixture, SameVersionWritesNothingAndOtherVersionResets)
{
    CMainApp app;
    app.WriteDefaultSettings();
    CSettingsStore store;
    // AutoStart is moved away from its default TRUE to act as a marker: it stays false if the next
    // pass leaves the file alone and turns true if the defaults are written again.
    store.SetBool(SettingKey::kAutoStart, false);
    std::string before = ReadFileBytes(dir / "settings.ini");
    app.WriteDefaultSettings();
    EXPECT_EQ(ReadFileBytes(dir / "settings.ini"), before);
    EXPECT_FALSE(store.GetBool(SettingKey::kAutoStart));

    // A version that differs only in letter case counts as different.
    std::string upper = KernelVersionText();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A version without lowercase letters would not change, so a "0" is added to make it differ:
    // "6.1.0" becomes "6.1.00", while "6.1.0-a" becomes "6.1.0-A".
    store.SetString(SettingKey::kVersion, upper == KernelVersionText() ? upper + "0" : upper);
    app.WriteDefaultSettings();
    EXPECT_TRUE(store.GetBool(SettingKey::kAutoStart));
    EXPECT_EQ(store.GetString(SettingKey::kVersion), KernelVersionText());
}

TEST_F(StartupFixture, FolderPassCreatesWhatIsMissingAndKeepsWhatExists)
{
    // The relative paths here resolve inside the fixture's working directory.
    std::filesystem::create_directories("Resource/Filter");
    // These two files hold text unlike the templates, so overwriting either would show. The other
    // filter files and PlugIns are left for the pass to create.
    WriteFileBytes("Resource/ProtocolFile.txt", "[6]\r\nName=Web\r\n");
    WriteFileBytes("Resource/Filter/protocol.txt", "6\n");
    CMainApp app;
    app.CreateResourceFolders();
    EXPECT_EQ(ReadFileBytes("Resource/ProtocolFile.txt"), "[6]\r\nName=Web\r\n");
    EXPECT_EQ(ReadFileBytes("Resource/Filter/protocol.txt"), "6\n");
    EXPECT_EQ(ReadFileBytes("Resource/Filter/src_port.txt"),
              "// Filter Rules\r\n// Halvern - IPv4 packet monitor\r\n// Check 'Source Port'\r\n\r\n\r\n");
    EXPECT_EQ(ReadFileBytes("Resource/Filter/text.txt"),
              "// Filter Rules\r\n// Halvern - IPv4 packet monitor\r\n// Look for 'Text' into the buffer\r\n\r\n\r\n");
    EXPECT_TRUE(std::filesystem::is_directory("Resource/PlugIns"));

    // With the file gone, a second pass must create it again, this time empty. file_size throws if
    // the file is missing, so the check covers its existence too.
    std::filesystem::remove("Resource/ProtocolFile.txt");
    app.CreateResourceFolders();
    EXPECT_EQ(std::filesystem::file_size("Resource/ProtocolFile.txt"), 0u);
}

TEST_F(StartupFixture, TemporaryFolderStartsEmptyAndIsGoneAtTheEnd)
{
    std::filesystem::path folder = dir / "tmp" / "~hv_tmp";
    // The folder and a file in it are made beforehand, as if left by an earlier run, so the pass
    // has something to clear.
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0700);
    WriteFileBytes(folder / "3_10_00_00_01_01_2004", "old");
    CMainApp app;
    app.PrepareTempFolder();
    // The returned path ends in a slash, so the expected text adds one to the folder's path.
    EXPECT_EQ(app.GetTempFolder(), folder.string() + "/");
    // is_empty throws for a missing path, so this also shows that the folder itself is there after
    // the old file is gone.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    app.RemoveTempFolder();
    EXPECT_FALSE(std::filesystem::exists(folder));
}
