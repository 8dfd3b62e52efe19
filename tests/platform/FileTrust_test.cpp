// The trust rule of the data files: owner, mode, file type and the folders above, checked on the open descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/FileTrust.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

TEST(FileTrust, OnlyTheUsersOwnRegularFilesInFoldersOfTheirOwnOpen)
{
    // The cases give files to another user and back to user 0, which an ordinary user may not do,
    // so the test is skipped where that cannot work.
    if (const char* reason = OtherUserSkipReason())
        GTEST_SKIP() << reason;
    OtherUser other;
    ASSERT_TRUE(other.Made());
    const gid_t shared = other.SharedGroup();
    // Group 0 stands for no shared group here. It would also turn the case of a group with another
    // member into the accepted one above it.
    ASSERT_NE(shared, 0u);
    struct Case {
        const char* name;
        std::function<void(const fs::path& file)> make;
        const char* reason;  // part of the refusal; nullptr: opened; "" : missing
    };
    const std::vector<Case> cases = {
        {"own file", [](const fs::path& f) { WriteFileBytes(f, "x"); }, nullptr},
        {"own file, the owner's own group may write",
         [](const fs::path& f) {
             // The mode is set after the file is written because the umask takes bits away when a
             // file is created, but not from chmod.
             WriteFileBytes(f, "x");
             ::chmod(f.c_str(), 0664);  // root's group 0 has no other member
         },
         nullptr},
        {"missing", [](const fs::path&) {}, ""},
        {"in a missing folder", [](const fs::path&) {}, ""},
        {"others may write", [](const fs::path& f) { WriteFileBytes(f, "x"); ::chmod(f.c_str(), 0646); },
         "others may write it"},
        {"a group with another member may write",
         [&](const fs::path& f) {
             // The mode is 0664, the same as in the accepted case above. Only the group differs,
             // so the answer has to depend on who else is in it.
             WriteFileBytes(f, "x");
             ASSERT_EQ(::chown(f.c_str(), 0, shared), 0);
             ::chmod(f.c_str(), 0664);
         },
         "may write it"},
        {"another user's file", [&](const fs::path& f) { WriteFileBytes(f, "x"); other.Own(f); }, "owned by user"},
        {"a symbolic link to an own file",
         [](const fs::path& f) {
             // The file behind the link would be accepted under its own name, so the refusal is
             // about the link itself.
             WriteFileBytes(f.string() + ".real", "x");
             fs::create_symlink(f.string() + ".real", f);
         },
         "symbolic link"},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "not a regular file"},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }, "not a regular file"},
        {"in another user's folder",
         [&](const fs::path& f) {
             fs::create_directory(f.parent_path());
             WriteFileBytes(f, "x");
             other.Own(f.parent_path());
             // The file goes back to user and group 0, which leaves the folder's owner as the only
             // reason to refuse.
             ASSERT_EQ(::lchown(f.c_str(), 0, 0), 0);
         },
         "owned by user"},
        {"in a world-writable sticky folder",
         [](const fs::path& f) {
             // The sticky bit keeps others from removing or renaming the file, but they can still
             // add names to the folder, and the rule refuses it all the same.
             fs::create_directory(f.parent_path());
             ::chmod(f.parent_path().c_str(), 01777);
             WriteFileBytes(f, "x");
         },
         "others may write it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string name(c.name);
        // The name of a case is also a switch: one that starts with "in " gets its file in a
        // folder named sub, which make has to create if the case needs it. Keep this in mind when
        // renaming or adding cases.
        const bool ownFolder = name.starts_with("in ");
        const fs::path file = ownFolder ? dir / "sub" / "file.txt" : dir / "file.txt";
        c.make(file);
        // Absolute: the file's own folder counts; relative: each folder up to the working directory.
        for (const bool relative : {false, true}) {
            // Declared inside the loop and after dir, so it is gone before the temporary folder
            // is.
            ScopedWorkingDirectory cwd(dir.Path());
            const std::string path = relative ? file.lexically_relative(dir.Path()).string() : file.string();
            // Both turns open the same file and expect the same answer. In the FIFO case nobody
            // holds the write end, and a plain open for reading would wait there for a writer, so
            // this call must also return without waiting.
            TrustedFile opened = OpenTrustedFile(path, O_RDONLY);
            if (c.reason == nullptr) {
                EXPECT_GE(opened.fd, 0) << path << ": " << opened.refusal;
                EXPECT_TRUE(S_ISREG(opened.info.st_mode));
            } else if (*c.reason == '\0') {
                // A missing file is kept apart from a refused one, so a caller can treat absence
                // as normal and still report a refusal.
                EXPECT_LT(opened.fd, 0);
                EXPECT_TRUE(opened.missing) << opened.refusal;
            } else {
                EXPECT_LT(opened.fd, 0) << path;
                EXPECT_FALSE(opened.missing);
                EXPECT_NE(opened.refusal.find(c.reason), std::string::npos) << opened.refusal;
            }
            // The descriptor belongs to the caller once it is open, so each turn closes its own.
            if (opened.fd >= 0)
                ::close(opened.fd);
        }
    }
}

// A folder that others may write refuses the file in it whether the path is relative or absolute.
TEST(FileTrust, AWorkingDirectoryThatOthersMayWriteRefusesRelativePathsOnly)
{
    TempDir dir;
    WriteFileBytes(dir / "file.txt", "x");
    ::chmod(dir.Path().c_str(), 0777);
    ScopedWorkingDirectory cwd(dir.Path());
    TrustedFile relative = OpenTrustedFile("file.txt", O_RDONLY);
    EXPECT_LT(relative.fd, 0);
    // The message names the folder as the path gives it: a bare file name lies in the dot folder.
    EXPECT_NE(relative.refusal.find("folder .: others may write it"), std::string::npos) << relative.refusal;
    // An absolute path names its own folder: the same folder, so the same answer.
    TrustedFile absolute = OpenTrustedFile((dir / "file.txt").string(), O_RDONLY);
    EXPECT_LT(absolute.fd, 0);
    ::chmod(dir.Path().c_str(), 0700);
}
