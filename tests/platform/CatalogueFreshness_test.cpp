// A catalogue name read through the profile cache follows every change on disk from the next datagram on.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/FileChangeMonitor.h"
#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(CatalogueFreshness, NameChangesAreSeenByTheNextBatch)
{
    TempDir dir;
    // The catalogue path is relative, so it resolves inside dir only while this object is alive;
    // declared after dir, it is destroyed first.
    ScopedWorkingDirectory cwd(dir.Path());
    const std::string catalogue = "Resource/ProtocolFile.txt";
    fs::create_directory("Resource");
    WriteFileBytes(catalogue, "[6]\r\nName=aaa\r\n");
    // Each step pairs a change with the name expected after it, and starts from the files the step
    // before left. A missing file or folder must read as an empty name.
    const std::vector<std::pair<std::function<void()>, std::string>> steps = {
        {[] {}, "aaa"},
        {[&] { WriteFileBytes(catalogue, "[6]\r\nName=bbb\r\n"); }, "bbb"},  // same size, in place
        {[&] { fs::remove(catalogue); }, ""},
        {[&] { WriteFileBytes(catalogue, "[6]\r\nName=ccc\r\n"); }, "ccc"},
        {[&] {
             // The rename puts a different file under the catalogue's name instead of rewriting
             // the old one in place.
             WriteFileBytes("Resource/new.txt", "[6]\r\nName=ddd\r\n");
             fs::rename("Resource/new.txt", catalogue);
         }, "ddd"},
        {[&] { fs::remove_all("Resource"); }, ""},
        {[&] { fs::create_directory("Resource"); WriteFileBytes(catalogue, "[6]\r\nName=eee\r\n"); }, "eee"},
        {[&] {
             // The old folder lives on as Old, still holding eee, so a read or watch that stayed
             // with it would miss fff and the ggg written next.
             fs::rename("Resource", "Old");
             fs::create_directory("Resource");
             WriteFileBytes(catalogue, "[6]\r\nName=fff\r\n");
         }, "fff"},
        {[&] { WriteFileBytes(catalogue, "[6]\r\nName=ggg\r\n"); }, "ggg"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].first();
        // The first pass must see the change; the second, with nothing changed in between, must
        // still give the same name.
        for (int datagram = 0; datagram < 2; ++datagram) {
            FileChangeMonitor::Batch batch(FileChangeMonitor::Shared());
            EXPECT_EQ(IniReadString(catalogue, "6", "Name"), steps[i].second) << "step " << i;
        }
    }
}

// Folders watched below a folder that is moved away watch the moved ones; they must be dropped.
TEST(FileChangeMonitor, SubFolderOfAReplacedFolderIsWatchedAgain)
{
    TempDir dir;
    FileChangeMonitor monitor;
    const std::string file = (dir / "Resource/Filter/protocol.txt").string();
    fs::create_directories(dir / "Resource/Filter");
    WriteFileBytes(file, "6");
    // Taken before the folders move, so the monitor already knows this path when they are
    // replaced.
    std::uint64_t generation = monitor.Generation(file);
    fs::rename(dir / "Resource", dir / "Old");
    fs::create_directories(dir / "Resource/Filter");
    WriteFileBytes(file, "7");
    monitor.Poll();
    EXPECT_NE(monitor.Generation(file), generation);
    // The baseline is taken anew, so the last check can pass only through the write of 8, not
    // through the folder swap already counted.
    generation = monitor.Generation(file);
    WriteFileBytes(file, "8");
    monitor.Poll();
    EXPECT_NE(monitor.Generation(file), generation) << "a change in the new folder is seen";
}

}  // namespace
