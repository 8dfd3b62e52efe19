// Delivered plug-in entries: added for 1, 2 and 6 only where the catalogue has no section, with absolute paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "protocols/CProtocolCatalog.h"
#include "protocols/PluginEntries.h"
#include "tests/support/TempDir.h"

namespace {

// Runs InstallPluginEntries on small catalogue files and compares the resulting bytes. The table
// test covers which of the sections 1, 2 and 6 are added, writing the plug-in folder as a
// placeholder that Expand fills in at comparison time, because the temporary path is known only at
// run time. The other tests check that a complete file is left alone, that a relative folder
// becomes absolute and that a failed write is reported.
struct EntriesCase {
    const char* name;
    bool fileExists;
    std::string before;
    std::string after;  // "%F" stands for the plug-in folder
};

std::string Expand(std::string text, const std::string& folder)
{
    // The search resumes behind the inserted folder, so a folder whose own name contains "%F" is
    // not expanded again and the loop ends.
    for (std::size_t at = text.find("%F"); at != std::string::npos; at = text.find("%F", at + folder.size()))
        text.replace(at, 2, folder);
    return text;
}

}  // namespace

TEST(PluginEntries, AddsOnlyMissingSections)
{
    TempDir dir;
    const std::string folder = (dir / "lib").string();
    const std::string all = "[1]\r\nName=ICMP\r\nDLL=%F/ICMP.so\r\n[2]\r\nName=IGMP\r\nDLL=%F/IGMP.so\r\n"
                            "[6]\r\nName=TCP\r\nDLL=%F/TCP.so\r\n";
    // A section counts as present by its header alone: an empty [2] or a [6] without a DLL is left
    // as it is. With [6] and [2] there, only [1] is appended, at the end of the file and not in
    // numeric order.
    const std::vector<EntriesCase> cases = {
        {"no catalogue", false, "", all},
        {"empty catalogue", true, "", all},
        {"other numbers kept", true, "[17]\r\nName=UDP\r\n", "[17]\r\nName=UDP\r\n" + all},
        {"existing entries untouched", true, "[6]\r\nName=Web\r\n[2]\r\n",
         "[6]\r\nName=Web\r\n[2]\r\n[1]\r\nName=ICMP\r\nDLL=%F/ICMP.so\r\n"},
        {"leading zero is another section", true, "[01]\r\nName=x\r\n[2]\r\nDLL=mine.so\r\n[6]\r\n",
         "[01]\r\nName=x\r\n[2]\r\nDLL=mine.so\r\n[6]\r\n[1]\r\nName=ICMP\r\nDLL=%F/ICMP.so\r\n"},
    };
    const std::string catalog = (dir / "ProtocolFile.txt").string();
    for (const EntriesCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts without a file; removing one that does not exist is not an error.
        std::filesystem::remove(catalog);
        if (c.fileExists)
            WriteFileBytes(catalog, c.before);
        EXPECT_TRUE(InstallPluginEntries(catalog, folder));
        EXPECT_EQ(ReadFileBytes(catalog), Expand(c.after, folder));
    }
    // Reads the file left by the last row, where [1] was added although [01] was already there.
    EXPECT_EQ(CProtocolCatalog(catalog).GetDll(1), folder + "/ICMP.so");
}

TEST(PluginEntries, ACompleteCatalogueIsNotRewritten)
{
    TempDir dir;
    const std::string catalog = (dir / "ProtocolFile.txt").string();
    // The file has bare \n line ends and sparse sections, so any normalising rewrite would show in
    // the bytes.
    WriteFileBytes(catalog, "[1]\nDLL=a\n[2]\n[6]\nName=TCP\n");
    struct stat before {};
    ASSERT_EQ(::stat(catalog.c_str(), &before), 0);
    EXPECT_TRUE(InstallPluginEntries(catalog, "/opt/halvern"));
    struct stat after {};
    ASSERT_EQ(::stat(catalog.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // an atomic rewrite would give a new file
    EXPECT_EQ(ReadFileBytes(catalog), "[1]\nDLL=a\n[2]\n[6]\nName=TCP\n");
}

TEST(PluginEntries, ARelativeFolderIsMadeAbsolute)
{
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.Path());
    // The folder does not exist, and the entries are still written. The "." in it must be gone
    // from the stored path.
    EXPECT_TRUE(InstallPluginEntries("ProtocolFile.txt", "plugins/./bin"));
    const std::string expected = (std::filesystem::current_path() / "plugins" / "bin" / "TCP.so").string();
    EXPECT_EQ(CProtocolCatalog("ProtocolFile.txt").GetDll(6), expected);
    EXPECT_EQ(CProtocolCatalog("ProtocolFile.txt").GetName(6), "TCP");
}

TEST(PluginEntries, AnUnwritableCatalogueIsReported)
{
    TempDir dir;
    // The parent folder is missing, so the file cannot be created; unlike a permission bit, this
    // also fails when the test runs as root.
    EXPECT_FALSE(InstallPluginEntries((dir / "no-such-folder" / "ProtocolFile.txt").string(), "/opt/halvern"));
}
