// Change generations: writes by anyone, removed or replaced folders and symlinks all invalidate.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <vector>

#include "platform/FileChangeMonitor.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

namespace {

// One named step that alters the disk. Steps build on each other: each starts from the state the
// one before it left, so they cannot be reordered or run alone.
struct Change {
    const char* what;
    std::function<void()> apply;
};

// Every way file (dir/Resource/f.txt) can change on disk, applied in this order.
std::vector<Change> ChangesOf(const TempDir& dir, const std::string& file)
{
    // The lambdas copy file but refer to dir, so the TempDir must outlive the list. The first step
    // writes three bytes over three bytes, so the size alone does not give the change away.
    return {
        {"same-size rewrite in place", [&, file] { WriteFileBytes(file, "two"); }},
        {"deleted", [&, file] { std::filesystem::remove(file); }},
        {"created", [&, file] { WriteFileBytes(file, "new"); }},
        {"renamed over", [&, file] { WriteFileBytes(dir / "Resource" / "g", "x"); std::filesystem::rename(dir / "Resource" / "g", file); }},
        {"folder removed", [&] { std::filesystem::remove_all(dir / "Resource"); }},
        {"folder created again", [&, file] { std::filesystem::create_directory(dir / "Resource"); WriteFileBytes(file, "back"); }},
        {"folder replaced by rename", [&] {
             // The new folder is filled elsewhere and then moved into place, so the path stays the
             // same while the folder behind it becomes another one. The step after this writes
             // into it, which a watch still tied to the old folder would miss.
             std::filesystem::create_directory(dir / "Other");
             WriteFileBytes(dir / "Other" / "f.txt", "oth");
             std::filesystem::rename(dir / "Resource", dir / "Old");
             std::filesystem::rename(dir / "Other", dir / "Resource");
         }},
        {"write in the replacing folder", [&, file] { WriteFileBytes(file, "aft"); }},
    };
}

}  // namespace

TEST(FileChangeMonitor, NormalizesSpellings)
{
    // A leading dot, a doubled slash, a dot in the middle and a slash at the end all drop out, so
    // different spellings of a path give one string.
    EXPECT_EQ(FileChangeMonitor::Normalize("./Resource//Filter/./a.txt"), "Resource/Filter/a.txt");
    EXPECT_EQ(FileChangeMonitor::Normalize("/tmp/x/"), "/tmp/x");
    EXPECT_EQ(FileChangeMonitor::Normalize("a"), "a");
    // A bare name lies in the working directory, which is given as a dot and not as an empty
    // string. A name directly under the root keeps the slash as its folder.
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
    // The first call sets the value to compare with. The number itself means nothing; only whether
    // it differs from an earlier one counts.
    std::uint64_t g = monitor.Generation(file);
    monitor.Poll();
    EXPECT_EQ(monitor.Generation(file), g) << "nothing changed";

    const std::vector<Change> changes = ChangesOf(dir, file);
    for (const Change& change : changes) {
        change.apply();
        // Poll takes in what happened on disk, so it has to run between the change and the
        // question.
        monitor.Poll();
        std::uint64_t now = monitor.Generation(file);
        EXPECT_NE(now, g) << change.what;
        // Asked again instead of reusing now: while the folder is missing, a second call may give
        // yet another number.
        g = monitor.Generation(file);
    }
    // Touch moves the generation with no change on disk and no Poll, so a program's own write
    // counts at once.
    monitor.Touch(file);
    EXPECT_NE(monitor.Generation(file), g) << "own write";
}

TEST(FileChangeMonitor, ARegistrationInsideBatchesSeesEveryChangeFromTheNextBatch)
{
    TempDir dir;
    FileChangeMonitor monitor;
    std::filesystem::create_directory(dir / "Resource");
    std::string file = (dir / "Resource" / "f.txt").string();
    WriteFileBytes(file, "one");
    // The registration is made once from the path alone and then used in every batch below, even
    // after the folder was removed, made again or replaced.
    FileChangeMonitor::Registration registration(file);
    std::uint64_t g = 0;
    {
        FileChangeMonitor::Batch batch(monitor);
        g = monitor.Generation(registration);
        EXPECT_EQ(monitor.Generation(registration), g) << "nothing changed";
    }
    for (const Change& change : ChangesOf(dir, file)) {
        change.apply();
        // The batch starts after the change and ends with this turn of the loop. No Poll is called
        // here; starting the batch is what takes the change in.
        FileChangeMonitor::Batch batch(monitor);
        const std::uint64_t now = monitor.Generation(registration);
        EXPECT_NE(now, g) << change.what;
        // Only the folder removed step leaves no folder. Then two calls in one batch must differ,
        // so that nothing kept under the first number is taken as current; in the other steps the
        // number holds for the whole batch.
        if (std::filesystem::exists(dir / "Resource")) {
            EXPECT_EQ(now, monitor.Generation(file)) << change.what << ": both forms agree";
            EXPECT_EQ(monitor.Generation(registration), now) << change.what << " (cached)";
        } else {
            EXPECT_NE(monitor.Generation(registration), now) << change.what << ": an unwatchable folder is never trusted";
        }
        g = monitor.Generation(registration);
    }
    FileChangeMonitor::Batch batch(monitor);
    // Unlike a change on disk, which waits for the next batch, Touch is seen in the batch that is
    // already open.
    monitor.Touch(file);
    EXPECT_NE(monitor.Generation(registration), g) << "own write, seen inside the same batch";
}

TEST(FileChangeMonitor, SymlinkedFilesAreNeverTrusted)
{
    TempDir dir;
    FileChangeMonitor monitor;
    WriteFileBytes(dir / "target", "x");
    std::filesystem::create_symlink(dir / "target", dir / "link");
    std::string link = (dir / "link").string();
    // Two calls in a row differ although nothing changed. The target of a link can be changed in
    // another folder, so a steady number for the link would promise too much.
    EXPECT_NE(monitor.Generation(link), monitor.Generation(link));
    FileChangeMonitor::Registration registration(link);
    FileChangeMonitor::Batch batch(monitor);
    EXPECT_NE(monitor.Generation(registration), monitor.Generation(registration)) << "registered, inside a batch";
}

TEST(IniCache, SeesEditsOfAFileInAFolderThatWasReplaced)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "Resource");
    std::string path = (dir / "Resource" / "p.ini").string();
    WriteFileBytes(path, "[1]\nName=a\n");
    EXPECT_EQ(IniReadString(path, "1", "Name"), "a");
    std::filesystem::remove_all(dir / "Resource");
    // The ini functions are expected to follow the shared monitor, so the test has to poll that
    // one; a monitor of its own would not reach their cache.
    FileChangeMonitor::Shared().Poll();
    EXPECT_EQ(IniReadString(path, "1", "Name"), "");
    std::filesystem::create_directory(dir / "Resource");
    WriteFileBytes(path, "[1]\nName=b\n");
    FileChangeMonitor::Shared().Poll();
    EXPECT_EQ(IniReadString(path, "1", "Name"), "b");
    // The value changes but the size does not, and the folder is one that was made again. This
    // shows that changes in it are still noticed after its first file was read.
    WriteFileBytes(path, "[1]\nName=c\n");
    FileChangeMonitor::Shared().Poll();
    EXPECT_EQ(IniReadString(path, "1", "Name"), "c");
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
    // The first batch ended with its block. This one takes in the write made during it, so that
    // change was put off and not lost.
    FileChangeMonitor::Batch next(monitor);
    EXPECT_NE(monitor.Generation(file), before);
}
