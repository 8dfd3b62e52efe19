// Several keys in one atomic profile write, and values quoted so that they read back exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

TEST(IniUpdate, WritesAllEditsAtOnceOrNothing)
{
    TempDir dir;
    const std::string path = (dir / "p.ini").string();
    EXPECT_TRUE(IniUpdate(path, [](IniDocument&) { return false; }));
    EXPECT_FALSE(std::filesystem::exists(path));  // no change, no file
    WriteFileBytes(path, "[S]\r\nkeep=1\r\n");
    EXPECT_TRUE(IniUpdate(path, [](IniDocument& doc) {
        doc.Set("S", "a", "x");
        doc.Set("T", "b", "y");
        return true;
    }));
    EXPECT_EQ(ReadFileBytes(path), "[S]\r\nkeep=1\r\na=x\r\n[T]\r\nb=y\r\n");
    EXPECT_EQ(IniReadString(path, "T", "b"), "y");  // the cache sees the write at once
    EXPECT_FALSE(IniUpdate((dir / "missing" / "p.ini").string(), [](IniDocument& doc) {
        doc.Set("S", "a", "x");
        return true;
    }));
}

TEST(IniUpdate, StorableValuesReadBackUnchanged)
{
    const std::vector<std::string> values = {"",     "plain", "in side",  " lead", "trail\t", "\"q\"",
                                             "'q'",  "\"",    "'x\"",     "\"\"",  "a=b",     "  \"both\"  "};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        std::optional<std::string> stored = StorableIniValue(value);
        ASSERT_TRUE(stored);
        IniDocument doc;
        doc.Set("S", "k", *stored);
        EXPECT_EQ(IniDocument::Parse(doc.Serialize()).Get("S", "k"), value);
    }
    EXPECT_EQ(StorableIniValue("plain"), "plain");  // quotes only where they are needed
    for (const char* broken : {"a\nb", "a\r", "\n"})
        EXPECT_FALSE(StorableIniValue(broken));
    // A read stops at a NUL, so a value with one could not read back (found by the profile fuzzer).
    EXPECT_FALSE(StorableIniValue(std::string("\0\0'a'", 5)));
    EXPECT_FALSE(StorableIniValue(std::string("a\0b", 3)));
}
