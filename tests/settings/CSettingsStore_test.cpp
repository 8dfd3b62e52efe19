// Settings store: flag texts, the read limit, quoting of texts the file cannot hold bare, and sharing.
#include <gtest/gtest.h>

#include "settings/CSettingsStore.h"
#include "tests/support/TempDir.h"

TEST(SettingsStore, FlagsAreExactlyTrueOrFalse)
{
    TempDir dir;
    CSettingsStore store((dir / "s.ini").string());
    EXPECT_FALSE(store.GetBool("AutoStart"));  // missing
    ASSERT_TRUE(store.SetBool("AutoStart", true));
    EXPECT_TRUE(store.GetBool("AutoStart"));
    EXPECT_EQ(store.GetString("AutoStart"), "TRUE");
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
    EXPECT_EQ(ReadFileBytes(dir / "s.ini"), "[Halvern]\r\nTempFileMaxSZ=12\r\n");
    EXPECT_EQ(store.GetString("TempFileMaxSZ"), "12");
    EXPECT_EQ(store.GetString("tempfilemaxsz"), "12");
}

TEST(SettingsStore, LongValuesReadAsMissing)
{
    TempDir dir;
    CSettingsStore store((dir / "s.ini").string());
    ASSERT_TRUE(store.SetString("A", std::string(4094, 'x')));
    EXPECT_EQ(store.GetString("A").size(), 4094u);
    ASSERT_TRUE(store.SetString("B", std::string(4095, 'x')));
    EXPECT_EQ(store.GetString("B"), "");
    ASSERT_TRUE(store.SetString("C", "TRUE" + std::string(5000, ' ') + "x"));
    EXPECT_FALSE(store.GetBool("C"));
}

TEST(SettingsStore, ValuesReadBackExactlyOrAreRefused)
{
    TempDir dir;
    CSettingsStore store((dir / "s.ini").string());
    for (std::string value : {"  padded  ", "\"quoted\"", "'single'", "\ttab", "a = b", "", "\"", "[x]"}) {
        ASSERT_TRUE(store.SetString("V", value)) << value;
        EXPECT_EQ(store.GetString("V"), value);
    }
    ASSERT_TRUE(store.SetString("V", "kept"));
    EXPECT_FALSE(store.SetString("V", "two\nlines"));
    EXPECT_FALSE(store.SetString("V", "cr\r"));
    EXPECT_FALSE(store.SetString("V", std::string("nul\0byte", 8)));
    EXPECT_EQ(store.GetString("V"), "kept");
}

TEST(SettingsStore, SeesWritesOfOtherStoresAndHandEdits)
{
    TempDir dir;
    std::string path = (dir / "s.ini").string();
    CSettingsStore reader(path), writer(path);
    ASSERT_TRUE(writer.SetString("LogFileName", "one.txt"));
    EXPECT_EQ(reader.GetString("LogFileName"), "one.txt");
    ASSERT_TRUE(writer.SetString("LogFileName", "two.txt"));
    EXPECT_EQ(reader.GetString("LogFileName"), "two.txt");
    // Another process rewriting the file in place with a value of the same size.
    WriteFileBytes(path, "[halvern]\nLogFileName = 'six.txt'\n");
    EXPECT_EQ(reader.GetString("LogFileName"), "six.txt");
    std::filesystem::remove(path);
    EXPECT_EQ(reader.GetString("LogFileName"), "");
}
