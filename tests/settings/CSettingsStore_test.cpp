// Settings store: flag texts, the read limit, quoting, sharing, a symlinked file and the path without HOME.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>

#include "platform/SystemInfo.h"
#include "settings/CSettingsStore.h"
#include "tests/support/TempDir.h"

// Each test points a store at a settings file in a temporary directory, writes through SetString
// or SetBool, and checks what GetString and GetBool return or which bytes lie on disk. Together
// the tests pin the exact spelling of a true flag, the longest value that reads back,
// byte-for-byte round trips, and that one store object sees what another one wrote. The last two
// turn from values to the path: a symbolic link that has to survive a write, and the default path
// when the environment gives none.
TEST(SettingsStore, FlagsAreExactlyTrueOrFalse)
{
    TempDir dir;
    CSettingsStore store((dir / "s.ini").string());
    EXPECT_FALSE(store.GetBool("AutoStart"));  // missing
    ASSERT_TRUE(store.SetBool("AutoStart", true));
    EXPECT_TRUE(store.GetBool("AutoStart"));
    EXPECT_EQ(store.GetString("AutoStart"), "TRUE");
    // The comparison is exact. "TRUE " also shows that a trailing blank survives the round trip,
    // since a trimmed value would read as true.
    for (const char* text : {"true", "True", "1", "TRUE ", "FALSE"}) {
        ASSERT_TRUE(store.SetString("Flag", text));
        EXPECT_FALSE(store.GetBool("Flag")) << text;
    }
}

TEST(SettingsStore, StoresPlainBytesUnderSection)
{
    TempDir dir;
    CSettingsStore store((dir / "s.ini").string());
    ASSERT_TRUE(store.SetString("TempFileMaxSZ", "12"));
    // A first write creates the section header as well, and both lines end in CR LF.
    EXPECT_EQ(ReadFileBytes(dir / "s.ini"), "[Halvern]\r\nTempFileMaxSZ=12\r\n");
    EXPECT_EQ(store.GetString("TempFileMaxSZ"), "12");
    // Keys match without regard to case, so a hand-typed spelling still finds its value.
    EXPECT_EQ(store.GetString("tempfilemaxsz"), "12");
}

TEST(SettingsStore, LongValuesReadAsMissing)
{
    TempDir dir;
    CSettingsStore store((dir / "s.ini").string());
    ASSERT_TRUE(store.SetString("A", std::string(4094, 'x')));
    EXPECT_EQ(store.GetString("A").size(), 4094u);
    // One byte over the longest readable value: the write still succeeds, but the read gives an
    // empty string and not the first 4094 bytes.
    ASSERT_TRUE(store.SetString("B", std::string(4095, 'x')));
    EXPECT_EQ(store.GetString("B"), "");
    // Cut off at the limit, this value would be TRUE followed only by blanks. Treating the whole
    // value as missing keeps it from passing as a set flag.
    ASSERT_TRUE(store.SetString("C", "TRUE" + std::string(5000, ' ') + "x"));
    EXPECT_FALSE(store.GetBool("C"));
}

TEST(SettingsStore, ValuesReadBackExactlyOrAreRefused)
{
    TempDir dir;
    CSettingsStore store((dir / "s.ini").string());
    // Outer blanks, quotes, an equals sign and brackets all have a meaning in an INI file, so each
    // must come back unchanged and not be trimmed, unquoted or taken for syntax.
    for (std::string value : {"  padded  ", "\"quoted\"", "'single'", "\ttab", "a = b", "", "\"", "[x]"}) {
        ASSERT_TRUE(store.SetString("V", value)) << value;
        EXPECT_EQ(store.GetString("V"), value);
    }
    // A good value goes in first, so the check at the end can tell that a refused write left it
    // alone.
    ASSERT_TRUE(store.SetString("V", "kept"));
    EXPECT_FALSE(store.SetString("V", "two\nlines"));
    EXPECT_FALSE(store.SetString("V", "cr\r"));
    // The length is passed because a string built from the bare literal would end at the NUL and
    // hold just "nul", which has nothing to refuse.
    EXPECT_FALSE(store.SetString("V", std::string("nul\0byte", 8)));
    EXPECT_EQ(store.GetString("V"), "kept");
}

TEST(SettingsStore, SeesWritesOfOtherStoresAndHandEdits)
{
    TempDir dir;
    std::string path = (dir / "s.ini").string();
    // Both stores stay open throughout and nothing tells the reader about a write, so it has to
    // notice each change itself.
    CSettingsStore reader(path), writer(path);
    ASSERT_TRUE(writer.SetString("LogFileName", "one.txt"));
    EXPECT_EQ(reader.GetString("LogFileName"), "one.txt");
    ASSERT_TRUE(writer.SetString("LogFileName", "two.txt"));
    EXPECT_EQ(reader.GetString("LogFileName"), "two.txt");
    // Another process rewriting the file in place with a value of the same size.
    WriteFileBytes(path, "[halvern]\nLogFileName = 'six.txt'\n");
    // The hand edit also differs in form: lower-case section name, bare LF, blanks around the
    // equals sign and single quotes. All of it must still read as plain six.txt.
    EXPECT_EQ(reader.GetString("LogFileName"), "six.txt");
    // With the file gone the setting counts as missing; the last value read must not linger.
    std::filesystem::remove(path);
    EXPECT_EQ(reader.GetString("LogFileName"), "");
}

// Settings kept with other dotfiles: the path is a symbolic link (relative, or to a file not made
// yet), which stays a link while the file it names is replaced in that file's own folder.
TEST(SettingsStore, ASymlinkedFileStaysALinkAndItsTargetIsReplaced)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "dotfiles");
    std::filesystem::create_directories(dir / "config");
    for (const bool targetExists : {true, false}) {
        SCOPED_TRACE(targetExists ? "target exists" : "dangling link");
        const std::filesystem::path target = dir / "dotfiles" / "halvern.ini";
        const std::filesystem::path link = dir / "config" / "settings.ini";
        // Both passes share the two folders, so leftovers of the first are removed. On the first
        // pass there is nothing to remove, which is not an error.
        std::filesystem::remove(target);
        std::filesystem::remove(link);
        if (targetExists)
            WriteFileBytes(target, "[Halvern]\r\nKept=yes\r\n");
        // A relative link is resolved from the folder that holds it, here config, and not from the
        // working directory.
        std::filesystem::create_symlink("../dotfiles/halvern.ini", link);
        const CSettingsStore store(link.string());
        ASSERT_TRUE(store.SetString("AutoStart", "TRUE"));
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link was replaced by a file";
        EXPECT_EQ(std::filesystem::read_symlink(link), "../dotfiles/halvern.ini");
        const std::string written = ReadFileBytes(target);
        EXPECT_NE(written.find("AutoStart=TRUE"), std::string::npos) << written;
        // Compares two truth values: the old line must survive when the target existed and must be
        // absent when the write created the file.
        EXPECT_EQ(written.find("Kept=yes") != std::string::npos, targetExists) << written;
        EXPECT_TRUE(store.GetBool("AutoStart"));
        std::size_t files = 0;
        // The empty braces stand for the end iterator. One target in dotfiles and one link in
        // config make the expected two entries.
        for (const auto& folder : {dir / "dotfiles", dir / "config"})
            files += static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
        EXPECT_EQ(files, 2u) << "a temporary sibling was left behind";
    }
}

// Without HOME (and without XDG_CONFIG_HOME and HALVERN_SETTINGS) the settings are the user's own,
// from the password database, never a file in the working directory, which may be anyone's.
TEST(SettingsStore, WithoutHomeThePathComesFromThePasswordDatabase)
{
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.Path());
    ScopedEnv home("HOME", "");
    ScopedEnv xdg("XDG_CONFIG_HOME", "");
    ScopedEnv explicitPath("HALVERN_SETTINGS", "");
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(SettingsFilePath(), std::string(entry->pw_dir) + "/.config/halvern/settings.ini");
    EXPECT_EQ(CSettingsStore().Path(), SettingsFilePath());
}
