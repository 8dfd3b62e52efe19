// Several keys in one atomic profile write, and values quoted so that they read back exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Profile.h"
#include "tests/support/TempDir.h"

TEST(ProfileUpdate, WritesAllEditsAtOnceOrNothing)
{
    TempDir dir;
    const std::string path = (dir / "p.ini").string();
    EXPECT_TRUE(ProfileUpdate(path, [](ProfileDocument&) { return false; }));
    EXPECT_FALSE(std::filesystem::exists(path));  // no change, no file
    WriteFileBytes(path, "[S]\r\nkeep=1\r\n");
    EXPECT_TRUE(ProfileUpdate(path, [](ProfileDocument& doc) {
        doc.Set("S", "a", "x");
        doc.Set("T", "b", "y");
        return true;
    }));
    EXPECT_EQ(ReadFileBytes(path), "[S]\r\nkeep=1\r\na=x\r\n[T]\r\nb=y\r\n");
    EXPECT_EQ(ProfileReadString(path, "T", "b"), "y");  // the cache sees the write at once
    EXPECT_FALSE(ProfileUpdate((dir / "missing" / "p.ini").string(), [](ProfileDocument& doc) {
        doc.Set("S", "a", "x");
        return true;
    }));
}

TEST(ProfileUpdate, StorableValuesReadBackUnchanged)
{
    const std::vector<std::string> values = {"",     "plain", "in side",  " lead", "trail\t", "\"q\"",
                                             "'q'",  "\"",    "'x\"",     "\"\"",  "a=b",     "  \"both\"  "};
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        std::optional<std::string> stored = StorableProfileValue(value);
        ASSERT_TRUE(stored);
        ProfileDocument doc;
        doc.Set("S", "k", *stored);
        EXPECT_EQ(ProfileDocument::Parse(doc.Serialize()).Get("S", "k"), value);
    }
    EXPECT_EQ(StorableProfileValue("plain"), "plain");  // quotes only where they are needed
    for (const char* broken : {"a\nb", "a\r", "\n"})
        EXPECT_FALSE(StorableProfileValue(broken));
    // A read stops at a NUL, so a value with one could not read back (found by the profile fuzzer).
    EXPECT_FALSE(StorableProfileValue(std::string("\0\0'a'", 5)));
    EXPECT_FALSE(StorableProfileValue(std::string("a\0b", 3)));
}
