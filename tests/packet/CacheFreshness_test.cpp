// Cached rule files, DNS file and protocol database: every change on disk is seen by the next datagram.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "packet/CPacket.h"
#include "settings/CSettingsStore.h"
#include "tests/support/FakeResolver.h"
#include "platform/FileChangeMonitor.h"
#include "packet/ProtocolDbCache.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatagram.h"
#include "settings/SettingKeys.h"

namespace {

namespace fs = std::filesystem;

// All five field files empty except protocol.txt.
void WriteRules(const fs::path& dir, const std::string& protocolRules)
{
    // Succeeds when the folders already exist, so this can be called again on the same folder.
    fs::create_directories(dir / "Resource/Filter");
    // A file with nothing but comments and empty lines accepts everything, while a missing one
    // rejects. These four must therefore exist for protocol.txt to decide alone.
    for (const char* file : {"src_ip.txt", "src_port.txt", "dest_ip.txt", "dest_port.txt"})
        WriteFileBytes(dir / "Resource/Filter" / file, "// Filter Rules\r\n\r\n");
    WriteFileBytes(dir / "Resource/Filter/protocol.txt", protocolRules);
}

// One step in a sequence. The steps build on each other's files, so their order matters and a step
// cannot be run alone.
struct Change {
    const char* what;
    std::function<void(const fs::path& dir)> apply;
    bool accepted;  // for a TCP datagram after the change (protocol.txt edited)
};

// protocol.txt changes in every way a file can; "6" accepts the TCP datagram, "17" rejects it.
const std::vector<Change> kProtocolFileChanges = {
    {"same-size rewrite in place", [](const fs::path& d) { WriteFileBytes(d / "Resource/Filter/protocol.txt", "17\r\n"); }, false},
    {"rewrite back", [](const fs::path& d) { WriteFileBytes(d / "Resource/Filter/protocol.txt", "6\r\n\r\n"); }, true},
    {"deleted", [](const fs::path& d) { fs::remove(d / "Resource/Filter/protocol.txt"); }, false},
    {"created again", [](const fs::path& d) { WriteFileBytes(d / "Resource/Filter/protocol.txt", "6\r\n"); }, true},
    {"renamed over", [](const fs::path& d) {
         // The new content is written under another name, so protocol.txt itself sees no write,
         // only its replacement.
         WriteFileBytes(d / "Resource/Filter/new", "17\r\n");
         // The rename puts a different file under the old name. A cache that watched just the old
         // file would miss it.
         fs::rename(d / "Resource/Filter/new", d / "Resource/Filter/protocol.txt");
     }, false},
    {"Resource deleted", [](const fs::path& d) { fs::remove_all(d / "Resource"); }, false},
    {"Resource created again", [](const fs::path& d) { WriteRules(d, "6\r\n"); }, true},
    {"same-size rewrite in the new folder", [](const fs::path& d) { WriteFileBytes(d / "Resource/Filter/protocol.txt", "17\r\n"); }, false},
    {"Resource replaced by rename", [](const fs::path& d) {
         // The old folder lives on as Old. A watch tied to the folder itself would follow it
         // there, while the rules must be read from the new Resource.
         fs::rename(d / "Resource", d / "Old");
         WriteRules(d, "6\r\n");
     }, true},
    {"same-size rewrite in the replacing folder", [](const fs::path& d) { WriteFileBytes(d / "Resource/Filter/protocol.txt", "17\r\n"); }, false},
    {"text.txt added without a hit", [](const fs::path& d) {
         // Lets the field rules accept TCP again, so a rejection in this step can only come from
         // text.txt.
         WriteFileBytes(d / "Resource/Filter/protocol.txt", "6\r\n");
         // The datagram does not hold this text. Removing the file in the next step accepts again,
         // since a missing text.txt sets no condition.
         WriteFileBytes(d / "Resource/Filter/text.txt", "nothing\r\n");
     }, false},
    {"text.txt removed", [](const fs::path& d) { fs::remove(d / "Resource/Filter/text.txt"); }, true},
};

// Runs datagrams against real files in a temporary folder, through the process-wide change
// monitor.
class CacheFreshnessTest : public ::testing::Test {
protected:
    // The folder must exist before the working directory and the settings variable point into it,
    // and the variable must be set before m_settings is built. The member order below ensures
    // both.
    CacheFreshnessTest() : m_cwd(m_dir.Path()), m_settingsEnv("HALVERN_SETTINGS", (m_dir / "settings.ini").string())
    {
        WriteRules(m_dir.Path(), "6\r\n");
        m_settings.SetBool(SettingKey::kAutoDNSResolve, true);
        m_settings.SetBool(SettingKey::kUseDNSFile, true);
        // A relative path, found through the working directory set above.
        m_settings.SetString(SettingKey::kDNSFileLocation, "Resource/FileDNS.txt");
    }

    // One datagram as the receive thread handles it: one change batch, then Process and the getters.
    std::string Datagram(CPacket& packet, int protocol = 6)
    {
        // Must live until the return, since the name lookup after Process may read the DNS file as
        // well.
        FileChangeMonitor::Batch batch(FileChangeMonitor::Shared());
        TestDatagram datagram(protocol, 40);
        // Offsets 12 and 16 are the source and destination addresses of an IPv4 header.
        datagram.Set(12, {192, 168, 0, 5}).Set(16, {10, 0, 0, 1});
        packet.Process(datagram.View(), false, std::timespec{});
        // Looks up the source name only, so a datagram adds at most one question to the resolver's
        // count.
        return packet.IsAccepted() ? packet.LookUpSourceText() : "rejected";
    }

    TempDir m_dir;
    ScopedWorkingDirectory m_cwd;
    ScopedEnv m_settingsEnv;
    CSettingsStore m_settings;
    FakeResolver m_resolver;
};

TEST_F(CacheFreshnessTest, RuleFileChangesApplyFromTheNextDatagram)
{
    // One packet serves all steps, so what it cached before a change is still there after it.
    CPacket packet(nullptr, &m_resolver);
    // Loads the rules before the first change. No DNS file exists yet and the resolver knows no
    // names, so the address itself is shown.
    EXPECT_EQ(Datagram(packet), "192.168.0.5");
    for (const Change& change : kProtocolFileChanges) {
        change.apply(m_dir.Path());
        // The first datagram after the change must already see it. Any text but the rejection word
        // counts as accepted.
        EXPECT_EQ(Datagram(packet) != "rejected", change.accepted) << change.what;
        // Nothing changed in between, so the answer now kept must be the same.
        EXPECT_EQ(Datagram(packet) != "rejected", change.accepted) << change.what << " (cached)";
    }
}

TEST_F(CacheFreshnessTest, DnsFileChangesApplyFromTheNextDatagram)
{
    const fs::path dns = m_dir / "Resource/FileDNS.txt";
    // Each step leaves its files for the next. After the removal the plain address returns, which
    // shows that the old name was dropped together with the file.
    const std::vector<std::pair<std::function<void()>, std::string>> steps = {
        {[&] { WriteFileBytes(dns, "192.168.0.5\thostA\r\r\n"); }, "hostA"},
        {[&] { WriteFileBytes(dns, "192.168.0.5\thostB\r\r\n"); }, "hostB"},  // same size, in place
        {[&] { fs::remove(dns); }, "192.168.0.5"},
        {[&] { WriteFileBytes(dns, "192.168.0.5\thostC\r\n"); }, "hostC"},
        {[&] {
             // Same replacement by rename as for the rules, here with a line that ends in a plain
             // LF.
             WriteFileBytes(m_dir / "Resource/dns.new", "192.168.0.5\thostD\n");
             fs::rename(m_dir / "Resource/dns.new", dns);
         }, "hostD"},
        {[&] { fs::remove_all(m_dir / "Resource"); WriteRules(m_dir.Path(), "6\r\n"); WriteFileBytes(dns, "192.168.0.5\thostE\n"); },
         "hostE"},
        {[&] { m_settings.SetString(SettingKey::kDNSFileLocation, (m_dir / "other.txt").string()); WriteFileBytes(m_dir / "other.txt", "192.168.0.5\tother\n"); },
         "other"},
    };
    CPacket packet(nullptr, &m_resolver);
    EXPECT_EQ(Datagram(packet), "192.168.0.5");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].first();
        EXPECT_EQ(Datagram(packet), steps[i].second) << "step " << i;
        EXPECT_EQ(Datagram(packet), steps[i].second) << "step " << i << " (cached)";
    }
    // That is 1 + 2 = 3 questions. An address without a name is asked again for each datagram,
    // while names found in the file cost no question.
    EXPECT_EQ(m_resolver.reverseCalls, 3) << "asked only while no file held a name: first datagram, two after the delete";
}

// The first datagram asks the resolver and records the answer in the DNS file. That write is a
// change to a cached file too, and the lookups after it must find the new record.
TEST_F(CacheFreshnessTest, OwnDnsRecordIsKnownAtOnce)
{
    m_resolver.AddName("192.168.0.5", "host5");
    CPacket packet(nullptr, &m_resolver);
    EXPECT_EQ(Datagram(packet), "host5");
    {
        // The inner block ends this batch before Datagram makes its own.
        FileChangeMonitor::Batch batch(FileChangeMonitor::Shared());
        EXPECT_EQ(packet.ResolveAddress("192.168.0.5"), "host5");
    }
    EXPECT_EQ(Datagram(packet), "host5");
    // Three lookups, one question: the other two were answered without the resolver.
    EXPECT_EQ(m_resolver.reverseCalls, 1);
    EXPECT_EQ(ReadFileBytes(m_dir / "Resource/FileDNS.txt"), "192.168.0.5\thost5\r\r\n");
}

TEST(ProtocolDbCache, AsksOncePerNumberUntilTheDatabaseChanges)
{
    FakeResolver resolver;
    resolver.AddProtocol(6, "tcp", 6);
    ProtocolDbCache cache(resolver, FileChangeMonitor::Shared());
    // Stays open for the whole test; the change further down is reported while it is still active.
    FileChangeMonitor::Batch batch(FileChangeMonitor::Shared());
    // The pointer is null for an unknown number, so it is checked before it is followed.
    ASSERT_NE(cache.Lookup(6), nullptr);
    EXPECT_EQ(cache.Lookup(6)->name, "tcp");
    EXPECT_EQ(cache.Lookup(200), nullptr);
    // The missing answer for 200 is remembered as well.
    EXPECT_EQ(cache.Lookup(200), nullptr);
    // Protocol numbers fit in one byte, so 256 gives null without a question. Numbers 6 and 200
    // make up the two calls counted next.
    EXPECT_EQ(cache.Lookup(256), nullptr);
    EXPECT_EQ(resolver.protocolCalls, 2);
    // Changing the fake's answer alone tells the cache nothing; it needs the change report below.
    resolver.AddProtocol(6, "renamed", 6);
    // Reports the change by hand, so the system's real file is left alone.
    FileChangeMonitor::Shared().Touch("/etc/protocols");
    EXPECT_EQ(cache.Lookup(6)->name, "renamed");
    EXPECT_EQ(resolver.protocolCalls, 3);
}

TEST_F(CacheFreshnessTest, TimeTextIsMadeOncePerSecond)
{
    // The expected texts are in UTC. The tzset call makes the C library take over the new zone.
    ScopedEnv tz("TZ", "UTC");
    ::tzset();
    CPacket packet(nullptr, &m_resolver);
    TestDatagram datagram(6, 40);
    // Two times within one second share a text, and the next second needs a new one. The last
    // entry goes back in time, so a kept text must be compared for equality of the second and not
    // just for a later one.
    const std::pair<std::timespec, const char*> times[] = {
        {{1075626303, 0}, "09:05:03/01.02.2004"},
        {{1075626303, 999999999}, "09:05:03/01.02.2004"},
        {{1075626304, 1}, "09:05:04/01.02.2004"},
        {{1075626303, 5}, "09:05:03/01.02.2004"},
    };
    for (const auto& [when, text] : times) {
        packet.Process(datagram.View(), false, when);
        EXPECT_EQ(packet.GetTimeText(), text);
    }
    ::tzset();
}

}  // namespace
