// Both plug-in callers, in this process and through the runner: Parser results, failures, exceptions, kept and reloaded plug-ins.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "packet/CPacket.h"
#include "protocols/CProtocolCatalog.h"
#include "protocols/InProcessPluginCaller.h"
#include "protocols/RunnerPluginCaller.h"
#include "tests/support/BinFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatagram.h"

namespace {

// Whether the library at path is loaded in this process right now.
bool IsLoaded(const std::string& path)
{
    // RTLD_NOLOAD returns a handle only if the library is already resident and never loads it. A
    // hit still adds a reference, so it must be closed again or this check would itself keep the
    // library loaded.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    ::dlclose(handle);
    return true;
}

// Puts source at target the way an installer does: a new file renamed over the old one.
void ReplaceWith(const std::string& source, const std::filesystem::path& target)
{
    // The copy is made beside the target so that the rename stays within one file system and swaps
    // the name atomically. An image already mapped keeps the old file; copying over it in place
    // would change that file under the running code.
    std::filesystem::path sibling = target;
    sibling += ".new";
    std::filesystem::copy_file(source, sibling, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(sibling, target);
}

enum class HostKind { InProcess, Runner };

std::string KindName(const ::testing::TestParamInfo<HostKind>& info)
{
    return info.param == HostKind::InProcess ? "InProcess" : "Runner";
}

// Runs each test against both hosts, with one catalogue file, one host and one packet per test.
// m_dir is declared before m_host, so the host is destroyed while its directory still exists.
class PluginCallerTest : public ::testing::TestWithParam<HostKind> {
protected:
    PluginCallerTest()
    {
        // Under root the runner is nobody: the plug-ins copied here must be readable for all.
        std::filesystem::permissions(m_dir.Path(), std::filesystem::perms(0755));
        MakeHost();
    }

    bool InProcess() const { return GetParam() == HostKind::InProcess; }
    // Both kinds read the same catalogue path, so a test can edit entries without knowing which
    // host runs. Assigning over a live host would build the new one before destroying the old, so
    // a test that needs the old one gone resets m_host first.
    void MakeHost()
    {
        CProtocolCatalog catalog(CatalogPath());
        if (InProcess())
            m_host = std::make_unique<InProcessPluginCaller>(catalog);
        else
            m_host = std::make_unique<RunnerPluginCaller>(BinFile("halvern-plugin-runner"), catalog);
    }
    std::string CatalogPath() const { return (m_dir / "ProtocolFile.txt").string(); }
    // Writes the whole entry, so the other four texts become empty; only the DLL matters to these
    // tests.
    void SetDll(int protocol, const std::string& dll) const
    {
        CProtocolCatalog(CatalogPath()).SetEntry(std::to_string(protocol), {"", "", dll, "", ""});
    }
    // One datagram of protocol through the host, starting from built-in texts and a rejected flag.
    CPacket& Run(int protocol = 99)
    {
        m_packet.SetOther("built-in");
        m_packet.SetDetail("built-in detail");
        m_packet.SetAccepted(false);
        TestDatagram datagram(protocol, 40);
        m_host->RunParserPlugin(m_packet, datagram.View());
        // This is the shared packet, and the next call overwrites it, so results are checked
        // before Run is called again.
        return m_packet;
    }

    TempDir m_dir;
    std::unique_ptr<PluginCaller> m_host;
    CPacket m_packet;
};

// Tests of what only the in-process host shows: which libraries this process holds.
using InProcessPluginCallerTest = PluginCallerTest;

// One plug-in and the packet it must leave. Since Run starts from the built-in texts and a
// rejected flag, a row expecting exactly those means the packet was not touched.
struct OutcomeCase {
    const char* name;
    std::string dll;
    const char* other;
    const char* detail;
    bool accepted;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Hosts, PluginCallerTest, ::testing::Values(HostKind::InProcess, HostKind::Runner), KindName);
// The alias shares the fixture class but forms a suite of its own name, which is instantiated for
// the in-process host alone.
INSTANTIATE_TEST_SUITE_P(Hosts, InProcessPluginCallerTest, ::testing::Values(HostKind::InProcess), KindName);

TEST_P(PluginCallerTest, OutcomeOfEachKindOfPlugin)
{
    const std::string notALibrary = (m_dir / "notes.so").string();
    // The file exists and is readable, so the failure comes from its content, unlike in the
    // missing-file rows.
    WriteFileBytes(notALibrary, "not a shared library\n");
    // The rows fall into three groups. Without a usable Parser the packet stays as it was; an
    // exception puts the error text in both fields and accepts the datagram; a normal answer
    // replaces both texts, even with empty ones, and leaves the flag alone.
    const std::vector<OutcomeCase> cases = {
        {"no DLL text", "", "built-in", "built-in detail", false},
        {"missing file", (m_dir / "missing.so").string(), "built-in", "built-in detail", false},
        {"missing bare name", "hvtest_missing_plugin.so", "built-in", "built-in detail", false},
        {"not a library", notALibrary, "built-in", "built-in detail", false},
        {"no Parser export", BinFile("hvtest_NoParser.so"), "built-in", "built-in detail", false},
        {"standard exception", BinFile("hvtest_ThrowStd.so"), InProcessPluginCaller::kErrorText, InProcessPluginCaller::kErrorText, true},
        {"non-standard exception", BinFile("hvtest_ThrowInt.so"), InProcessPluginCaller::kErrorText, InProcessPluginCaller::kErrorText,
         true},
        {"empty texts", BinFile("hvtest_Empty.so"), "", "", false},
        {"fixed texts", BinFile("hvtest_TextA.so"), "plug-in A call 1", "detail A", false},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows use protocol 99 on one host, so each row also has to displace whatever the
        // previous one left.
        SetDll(99, c.dll);
        CPacket& packet = Run(99);
        EXPECT_EQ(packet.GetOtherText(), c.other);
        EXPECT_EQ(packet.Detail(), c.detail);
        EXPECT_EQ(packet.IsAccepted(), c.accepted);
    }
}

TEST_P(InProcessPluginCallerTest, ALibraryWithoutParserIsUnloadedAgain)
{
    const std::string path = BinFile("hvtest_NoParser.so");
    SetDll(99, path);
    Run(99);
    // The file is a loadable library that lacks only the export, so the handle opened to look for
    // it must be given back.
    EXPECT_FALSE(IsLoaded(path));
}

TEST_P(PluginCallerTest, TheProtocolByteChoosesThePlugin)
{
    SetDll(1, BinFile("hvtest_TextA.so"));
    SetDll(2, BinFile("hvtest_TextB.so"));
    EXPECT_EQ(Run(1).GetOtherText(), "plug-in A call 1");
    EXPECT_EQ(Run(2).GetOtherText(), "plug-in B call 1");
    // Protocol 3 has no entry, and the plug-ins loaded for 1 and 2 must not be used in its place.
    EXPECT_EQ(Run(3).GetOtherText(), "built-in");
}

TEST_P(PluginCallerTest, AnUnchangedPluginStaysLoadedUntilTheHostEnds)
{
    const std::string path = BinFile("hvtest_TextA.so");
    SetDll(99, path);
    EXPECT_EQ(Run().GetOtherText(), "plug-in A call 1");
    // The call number is state inside the plug-in's image, so 2 proves that the image was kept and
    // 1 would betray a reload.
    EXPECT_EQ(Run().GetOtherText(), "plug-in A call 2");
    // With the runner the image lives in the other process, so this one must not hold it.
    EXPECT_EQ(IsLoaded(path), InProcess());
    // The host has to be destroyed before a new one is made, otherwise the old handle could keep
    // the image and its count alive.
    m_host.reset();
    EXPECT_FALSE(IsLoaded(path));  // really unloaded: its state would otherwise survive
    MakeHost();
    EXPECT_EQ(Run().GetOtherText(), "plug-in A call 1");
}

TEST_P(PluginCallerTest, AFileReplacedOnDiskIsLoadedAgainForTheNextDatagram)
{
    const std::filesystem::path scratch = m_dir / "plugin.so";
    std::filesystem::copy_file(BinFile("hvtest_TextA.so"), scratch);
    SetDll(99, scratch.string());
    EXPECT_EQ(Run().GetOtherText(), "plug-in A call 1");
    EXPECT_EQ(Run().GetOtherText(), "plug-in A call 2");
    ReplaceWith(BinFile("hvtest_TextB.so"), scratch);
    EXPECT_EQ(Run().GetOtherText(), "plug-in B call 1");
    EXPECT_EQ(Run().GetOtherText(), "plug-in B call 2");
    ReplaceWith(BinFile("hvtest_TextA.so"), scratch);
    // Going back to A starts at 1 again, so the first A image was dropped and not merely set
    // aside.
    EXPECT_EQ(Run().GetOtherText(), "plug-in A call 1");
}

TEST_P(PluginCallerTest, ARelativePathIsReloadedWhenReplaced)
{
    // The host was made in the fixture's constructor, before this switch, so the path must be
    // resolved against the directory current at the time of use.
    ScopedWorkingDirectory cwd(m_dir.Path());
    std::filesystem::copy_file(BinFile("hvtest_TextA.so"), m_dir / "relative.so");
    // The slash makes the loader treat the text as a path; a bare name would go through the
    // library search instead.
    SetDll(99, "./relative.so");
    EXPECT_EQ(Run().GetOtherText(), "plug-in A call 1");
    ReplaceWith(BinFile("hvtest_TextB.so"), m_dir / "relative.so");
    EXPECT_EQ(Run().GetOtherText(), "plug-in B call 1");
}

TEST_P(PluginCallerTest, AMissingFileIsTriedAgainAndARemovedOneIsDropped)
{
    const std::filesystem::path late = m_dir / "late.so";
    SetDll(99, late.string());
    // This failure must not be remembered, because the file appears under the same name just
    // below.
    EXPECT_EQ(Run().GetOtherText(), "built-in");
    std::filesystem::copy_file(BinFile("hvtest_TextA.so"), late);
    EXPECT_EQ(Run().GetOtherText(), "plug-in A call 1");
    std::filesystem::remove(late);
    // A mapped image would still work after its file is deleted, so the host must notice the
    // removal and stop using it.
    EXPECT_EQ(Run().GetOtherText(), "built-in");
    EXPECT_FALSE(IsLoaded(late.string()));
    std::filesystem::copy_file(BinFile("hvtest_TextB.so"), late);
    EXPECT_EQ(Run().GetOtherText(), "plug-in B call 1");
}

TEST_P(PluginCallerTest, ACatalogueChangeSwitchesPluginsAndUnloadsTheOldOne)
{
    const std::string a = BinFile("hvtest_TextA.so");
    SetDll(99, a);
    EXPECT_EQ(Run().GetOtherText(), "plug-in A call 1");
    SetDll(99, BinFile("hvtest_TextB.so"));
    EXPECT_EQ(Run().GetOtherText(), "plug-in B call 1");
    EXPECT_FALSE(IsLoaded(a));
    SetDll(99, a);
    EXPECT_EQ(Run().GetOtherText(), "plug-in A call 1");  // A was unloaded, in whichever process held it
    SetDll(99, BinFile("hvtest_TextB.so"));
    EXPECT_EQ(Run().GetOtherText(), "plug-in B call 1");
    // Clearing the DLL text must also release the plug-in, not just stop the calls.
    SetDll(99, "");
    EXPECT_EQ(Run().GetOtherText(), "built-in");
    EXPECT_FALSE(IsLoaded(BinFile("hvtest_TextB.so")));
}

TEST_P(PluginCallerTest, TwoTextsForOneFileBothSeeItsReplacement)
{
    const std::filesystem::path scratch = m_dir / "shared.so";
    std::filesystem::copy_file(BinFile("hvtest_TextA.so"), scratch);
    SetDll(1, scratch.string());
    // This spells the same file with an extra "/./", so the two catalogue texts differ while the
    // file does not.
    SetDll(2, (m_dir / "." / "shared.so").string());
    EXPECT_EQ(Run(1).GetOtherText(), "plug-in A call 1");
    EXPECT_EQ(Run(2).GetOtherText(), "plug-in A call 2");  // one loaded image behind both texts
    // The old image leaves memory only when the handles behind both texts are closed. If one
    // stayed open, loading the path again could return the old A image.
    ReplaceWith(BinFile("hvtest_TextB.so"), scratch);
    EXPECT_EQ(Run(2).GetOtherText(), "plug-in B call 1");
    // Count 2 after protocol 2 made call 1 shows that both texts moved to the same new image.
    EXPECT_EQ(Run(1).GetOtherText(), "plug-in B call 2");
}

TEST_P(PluginCallerTest, AThrowingPluginAcceptsARejectedDatagramEveryTime)
{
    SetDll(6, BinFile("hvtest_ThrowStd.so"));
    // Run sets the flag back to rejected each time, so the second round shows that acceptance is
    // produced anew by every failure.
    for (int i = 0; i < 2; ++i) {
        CPacket& packet = Run(6);
        EXPECT_TRUE(packet.IsAccepted());
        EXPECT_EQ(packet.GetOtherText(), "error while processing dll function");
        EXPECT_EQ(packet.Detail(), "error while processing dll function");
    }
}

TEST_P(InProcessPluginCallerTest, AReplacementIsLoadedOnceAnotherHolderLetsGo)
{
    const std::filesystem::path scratch = m_dir / "held.so";
    std::filesystem::copy_file(BinFile("hvtest_TextA.so"), scratch);
    SetDll(99, scratch.string());
    // This second reference keeps the image resident even when the host closes its own handle, so
    // reopening the path yields the old image.
    void* other = ::dlopen(scratch.c_str(), RTLD_NOW | RTLD_LOCAL);  // another user of the same file
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Run().GetOtherText(), "plug-in A call 1");
    ReplaceWith(BinFile("hvtest_TextB.so"), scratch);
    // The count goes on from 1 to 2, which identifies the old image with its state intact.
    EXPECT_EQ(Run().GetOtherText(), "plug-in A call 2");  // the old image is still in memory
    ::dlclose(other);
    // The file has not changed since the last call, so the host must keep trying the reload until
    // the new file is really loaded, and not treat the replacement as done.
    EXPECT_EQ(Run().GetOtherText(), "plug-in B call 1");
    EXPECT_EQ(Run().GetOtherText(), "plug-in B call 2");
}
