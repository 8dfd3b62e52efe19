// Change generations: writes by anyone, removed or replaced folders and symlinks all invalidate.
#include <gtest/gtest.h>

#include <unistd.h>

#include "FileChangeMonitor.h"
#include "Profile.h"
#include "TempDir.h"

TEST(FileChangeMonitor, NormalizesSpellings)
{
    EXPECT_EQ(FileChangeMonitor::Normalize("./Resource//Filter/./a.txt"), "Resource/Filter/a.txt");
    EXPECT_EQ(FileChangeMonitor::Normalize("/tmp/x/"), "/tmp/x");
    EXPECT_EQ(FileChangeMonitor::Normalize("a"), "a");
    EXPECT_EQ(FileChangeMonitor::FolderOf("a"), ".");
    EXPECT_EQ(FileChangeMonitor::FolderOf("/a"), "/");
}

TEST(FileChangeMonitor, EveryKindOfChangeMovesTheGeneration)
{
    TempDir dir;
    FileChangeMonitor monitor;
    std::filesystem::create_directory(dir / "Resource");
    std::string file = (dir / "Resource" / "f.txt").string();
    WriteFileBytes(file, "one");
    std::uint64_t g = monitor.Generation(file);
    monitor.Poll();
    EXPECT_EQ(monitor.Generation(file), g) << "nothing changed";

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    std::vector<Change> changes = {
        {"same-size rewrite in place", [&] { WriteFileBytes(file, "two"); }},
        {"deleted", [&] { std::filesystem::remove(file); }},
        {"created", [&] { WriteFileBytes(file, "new"); }},
        {"renamed over", [&] { WriteFileBytes(dir / "Resource" / "g", "x"); std::filesystem::rename(dir / "Resource" / "g", file); }},
        {"folder removed", [&] { std::filesystem::remove_all(dir / "Resource"); }},
        {"folder created again", [&] { std::filesystem::create_directory(dir / "Resource"); WriteFileBytes(file, "back"); }},
        {"folder replaced by rename", [&] {
             std::filesystem::create_directory(dir / "Other");
             WriteFileBytes(dir / "Other" / "f.txt", "oth");
             std::filesystem::rename(dir / "Resource", dir / "Old");
             std::filesystem::rename(dir / "Other", dir / "Resource");
         }},
        {"write in the replacing folder", [&] { WriteFileBytes(file, "aft"); }},
    };
    for (const Change& change : changes) {
        change.apply();
        monitor.Poll();
        std::uint64_t now = monitor.Generation(file);
        EXPECT_NE(now, g) << change.what;
        g = monitor.Generation(file);
    }
    monitor.Touch(file);
    EXPECT_NE(monitor.Generation(file), g) << "own write";
}

TEST(FileChangeMonitor, SymlinkedFilesAreNeverTrusted)
{
    TempDir dir;
    FileChangeMonitor monitor;
    WriteFileBytes(dir / "target", "x");
    std::filesystem::create_symlink(dir / "target", dir / "link");
    std::string link = (dir / "link").string();
    EXPECT_NE(monitor.Generation(link), monitor.Generation(link));
}

TEST(ProfileCache, SeesEditsOfAFileInAFolderThatWasReplaced)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "Resource");
    std::string path = (dir / "Resource" / "p.ini").string();
    WriteFileBytes(path, "[1]\nName=a\n");
    EXPECT_EQ(ProfileReadString(path, "1", "Name"), "a");
    std::filesystem::remove_all(dir / "Resource");
    FileChangeMonitor::Shared().Poll();
    EXPECT_EQ(ProfileReadString(path, "1", "Name"), "");
    std::filesystem::create_directory(dir / "Resource");
    WriteFileBytes(path, "[1]\nName=b\n");
    FileChangeMonitor::Shared().Poll();
    EXPECT_EQ(ProfileReadString(path, "1", "Name"), "b");
    WriteFileBytes(path, "[1]\nName=c\n");
    FileChangeMonitor::Shared().Poll();
    EXPECT_EQ(ProfileReadString(path, "1", "Name"), "c");
}

TEST(FileChangeMonitor, ABatchReadsEventsOnceAndTheNextBatchSeesNewChanges)
{
    TempDir dir;
    FileChangeMonitor monitor;
    std::string file = (dir / "f").string();
    WriteFileBytes(file, "1");
    std::uint64_t before = monitor.Generation(file);
    {
        FileChangeMonitor::Batch batch(monitor);
        EXPECT_EQ(monitor.Generation(file), before);
        WriteFileBytes(file, "2");
        EXPECT_EQ(monitor.Generation(file), before) << "inside a batch the change waits for the next one";
    }
    FileChangeMonitor::Batch next(monitor);
    EXPECT_NE(monitor.Generation(file), before);
}
