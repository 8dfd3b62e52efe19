// Private-profile reader and writer: matching, trimming, quotes, the read cut, in-place writes, line ends.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/IniFile.h"
#include "tests/support/TempDir.h"

TEST(IniFile, ReadsLenientlyAsWritten)
{
    IniDocument doc = IniDocument::Parse(
        "; leading junk\nkey=outside\r\n[ 6 ]\r\n  Name  =  \"TCP\"  \r\nDLL='x.so'\nRFC= ' a ' \nURL=\"open\n"
        "[06]\nName=zero\n[Other]\nName=o\n[6]\nName=second\n");
    EXPECT_EQ(doc.Get("6", "name"), "TCP");
    EXPECT_EQ(doc.Get("6", "dll"), "x.so");
    EXPECT_EQ(doc.Get("6", "RFC"), " a ");        // quotes removed after the blanks, inner blanks kept
    EXPECT_EQ(doc.Get("6", "URL"), "\"open");      // an unmatched quote stays
    EXPECT_EQ(doc.Get("06", "Name"), "zero");
    EXPECT_EQ(doc.Get("other", "NAME"), "o");
    EXPECT_FALSE(doc.Get("6", "Description"));
    EXPECT_FALSE(doc.Get("7", "Name"));
    EXPECT_FALSE(doc.Get("", "key"));  // keys before any section belong to none
}

TEST(IniFile, WritesInPlaceAtSectionEndOrFileEnd)
{
    IniDocument doc = IniDocument::Parse("[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
    doc.Set("a", "Y", "20");   // existing key: replaced where it stands
    doc.Set("A", "w", "4");    // missing key: after the section's last line, before the blank line
    doc.Set("C", "v", "5");    // missing section: at the end of the file
    EXPECT_EQ(doc.Serialize(), "[A]\r\nx=1\r\nY=20\r\nw=4\r\n\r\n[B]\r\nz=3\r\n[C]\r\nv=5\r\n");
    IniDocument empty;
    empty.Set("S", "k", "");
    EXPECT_EQ(empty.Serialize(), "[S]\r\nk=\r\n");
    EXPECT_EQ(IniDocument::Parse(empty.Serialize()).Get("s", "K"), "");
}

TEST(IniFile, FileReadCutsAtBufferAndWriteReplacesAtomically)
{
    TempDir dir;
    std::string path = (dir / "p.ini").string();
    EXPECT_EQ(IniReadString(path, "1", "Name"), "");  // no file
    ASSERT_TRUE(IniWriteString(path, "1", "Name", std::string(5000, 'n')));
    EXPECT_EQ(IniReadString(path, "1", "Name"), std::string(4094, 'n'));
    ASSERT_TRUE(IniWriteString(path, "1", "DLL", "a.so"));
    EXPECT_EQ(IniReadString(path, "1", "dll"), "a.so");
    // Only the file itself is left: the sibling used for the atomic replace was renamed over it.
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(IniFile, UnreadableFileIsNotOverwritten)
{
    // A path that exists but cannot be read as a file (here a folder, which even root cannot read
    // as one) must make the write fail rather than replace it with a file holding just one key.
    TempDir dir;
    std::string path = (dir / "p.ini").string();
    std::filesystem::create_directory(path);
    WriteFileBytes(dir / "p.ini" / "inside", "kept");
    EXPECT_FALSE(IniWriteString(path, "1", "DLL", "x"));
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(ReadFileBytes(dir / "p.ini" / "inside"), "kept");
}

TEST(IniFile, ConcurrentWritersLoseNoKey)
{
    TempDir dir;
    std::string path = (dir / "p.ini").string();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i)
                IniWriteString(path, "S", "k" + std::to_string(t * 100 + i), std::to_string(i));
        });
    for (auto& w : writers)
        w.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(IniReadString(path, "S", "k" + std::to_string(t * 100 + i)), std::to_string(i));
}

TEST(IniFile, WritersInOtherProcessesLoseNoKey)
{
    TempDir dir;
    std::string path = (dir / "p.ini").string();
    std::vector<pid_t> children;
    for (int p = 0; p < 3; ++p) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < 30; ++i)
                ok = IniWriteString(path, "S", "p" + std::to_string(p) + "k" + std::to_string(i), "v") && ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(IniReadString(path, "S", "p" + std::to_string(p) + "k" + std::to_string(i)), "v");
}
