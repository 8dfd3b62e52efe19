// Tests of host names for the address columns: DNS file cache, resolver questions and unsafe names.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <vector>

#include "packet/CPacket.h"
#include "settings/CSettingsStore.h"
#include "packet/DnsFile.h"
#include "packet/DnsFileCache.h"
#include "tests/support/DnsServerNamespace.h"
#include "tests/support/FakeResolver.h"
#include "platform/FileChangeMonitor.h"
#include "packet/NameResolution.h"
#include "tests/support/ParamName.h"
#include "tests/support/TempDir.h"
#include "settings/SettingKeys.h"

namespace {

// A 65,535-byte receive buffer holding a 20-byte header from source to destination.
class AddressedDatagram {
public:
    // Byte 0 gives version 4 and a header of five 4-byte words, byte 9 the protocol. The addresses
    // go to offsets 12 and 16.
    AddressedDatagram(std::array<unsigned char, 4> source, std::array<unsigned char, 4> destination)
        : m_buffer(kReceiveBufferSize, '\0')
    {
        m_buffer[0] = 0x45;
        m_buffer[9] = 47;
        for (std::size_t i = 0; i < 4; ++i) {
            m_buffer[12 + i] = static_cast<char>(source[i]);
            m_buffer[16 + i] = static_cast<char>(destination[i]);
        }
    }
    // Covers the header only and points into m_buffer, so this object must outlive the view.
    Datagram View() const { return {m_buffer.data(), 20}; }

private:
    std::string m_buffer;
};

// Counts the opens of one file while it is watched.
class OpenWatch {
public:
    // m_fd must stay declared before m_watch, whose initializer uses it. Non-blocking reads let
    // Opens stop when no events are left.
    explicit OpenWatch(const std::filesystem::path& path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_watch(inotify_add_watch(m_fd, path.c_str(), IN_OPEN))
    {
    }
    // Closing the inotify descriptor also removes its watch.
    ~OpenWatch() { ::close(m_fd); }
    // Tests must check this first: with a watch that failed to start, a count of 0 would prove
    // nothing.
    bool Armed() const { return m_fd >= 0 && m_watch >= 0; }
    // Takes the waiting events out of the queue, so a second call counts only newer opens.
    int Opens() const
    {
        int opens = 0;
        // The events are read in place through a pointer, so the buffer needs their alignment.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                opens += (event->mask & IN_OPEN) != 0;
                // An event is followed by len bytes of name, so the step to the next one varies.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return opens;
    }

private:
    int m_fd;
    int m_watch;
};

// Resolves through a fake resolver and a DNS file in a temporary folder. It writes no filter
// rules, and the tests read the address columns without asking whether the datagram was accepted.
class NameResolutionTest : public ::testing::Test {
protected:
    NameResolutionTest()
        : m_cwd(m_dir.Path()), m_settingsEnv("HALVERN_SETTINGS", (m_dir / "settings.ini").string())
    {
        std::filesystem::create_directories(m_dir / "Resource");
        m_settings.SetBool(SettingKey::kAutoDNSResolve, true);
        m_settings.SetBool(SettingKey::kUseDNSFile, true);
        m_settings.SetString(SettingKey::kDNSFileLocation, "Resource/FileDNS.txt");
    }

    // The source column of one datagram from source to 10.0.0.99.
    std::string SourceColumn(std::array<unsigned char, 4> source)
    {
        // A new packet for each call, so a name held in the packet object cannot answer the next
        // one.
        CPacket packet(nullptr, &m_resolver);
        AddressedDatagram datagram(source, {10, 0, 0, 99});
        packet.Process(datagram.View(), false, std::timespec{});
        return packet.LookUpSourceText();
    }

    std::filesystem::path DnsFile() const { return m_dir / "Resource/FileDNS.txt"; }

    TempDir m_dir;
    ScopedWorkingDirectory m_cwd;
    ScopedEnv m_settingsEnv;
    CSettingsStore m_settings;
    FakeResolver m_resolver;
};

// First the resolver gives the name and it is recorded, then the file answers and the question
// count stays at 1.
TEST_F(NameResolutionTest, ResolvedNameIsRecordedAndThenReadFromTheFile)
{
    m_resolver.AddName("192.168.0.5", "host5");
    EXPECT_EQ(SourceColumn({192, 168, 0, 5}), "host5");
    EXPECT_EQ(ReadFileBytes(DnsFile()), "192.168.0.5\thost5\r\r\n");
    EXPECT_EQ(m_resolver.reverseCalls, 1);

    EXPECT_EQ(SourceColumn({192, 168, 0, 5}), "host5");
    EXPECT_EQ(m_resolver.reverseCalls, 1);
    EXPECT_EQ(ReadFileBytes(DnsFile()), "192.168.0.5\thost5\r\r\n");
}

// A failed lookup leaves no trace in the file, so the next packet asks again: two columns, two
// questions.
TEST_F(NameResolutionTest, UnresolvableAddressIsAskedEveryTimeAndNotRecorded)
{
    WriteFileBytes(DnsFile(), "10.1.1.1\tother\r\r\n");
    EXPECT_EQ(SourceColumn({192, 168, 0, 6}), "192.168.0.6");
    EXPECT_EQ(SourceColumn({192, 168, 0, 6}), "192.168.0.6");
    EXPECT_EQ(m_resolver.reverseCalls, 2);
    EXPECT_EQ(ReadFileBytes(DnsFile()), "10.1.1.1\tother\r\r\n");
}

TEST_F(NameResolutionTest, WithoutDnsFileTheFileIsNeverOpened)
{
    m_settings.SetBool(SettingKey::kUseDNSFile, false);
    WriteFileBytes(DnsFile(), "192.168.0.5\tfromfile\r\r\n");
    m_resolver.AddName("192.168.0.5", "fromresolver");
    // Set up after the file is written, so the test's own open is not counted.
    OpenWatch watch(DnsFile());
    ASSERT_TRUE(watch.Armed());
    EXPECT_EQ(SourceColumn({192, 168, 0, 5}), "fromresolver");
    // Must come before the content check, which opens the file itself.
    EXPECT_EQ(watch.Opens(), 0);
    EXPECT_EQ(ReadFileBytes(DnsFile()), "192.168.0.5\tfromfile\r\r\n");
}

TEST_F(NameResolutionTest, WithoutAutoResolveNothingIsLookedUp)
{
    m_settings.SetBool(SettingKey::kAutoDNSResolve, false);
    WriteFileBytes(DnsFile(), "192.168.0.5\tfromfile\r\r\n");
    // The resolver does know this name, so the plain address below shows that it was not asked.
    m_resolver.AddName("10.0.0.99", "dest");
    OpenWatch watch(DnsFile());
    ASSERT_TRUE(watch.Armed());
    CPacket packet(nullptr, &m_resolver);
    AddressedDatagram datagram({192, 168, 0, 5}, {10, 0, 0, 99});
    packet.Process(datagram.View(), false, std::timespec{});
    EXPECT_EQ(packet.LookUpSourceText(), "192.168.0.5");
    EXPECT_EQ(packet.LookUpDestinationText(), "10.0.0.99");
    EXPECT_EQ(m_resolver.reverseCalls, 0);
    EXPECT_EQ(watch.Opens(), 0);
}

TEST_F(NameResolutionTest, DestinationIsResolvedAndANameIsNotLookedUpAgain)
{
    m_settings.SetBool(SettingKey::kUseDNSFile, false);
    m_resolver.AddName("10.0.0.99", "dest");
    CPacket packet(nullptr, &m_resolver);
    AddressedDatagram datagram({192, 168, 0, 5}, {10, 0, 0, 99});
    packet.Process(datagram.View(), false, std::timespec{});
    EXPECT_EQ(packet.LookUpDestinationText(), "dest");
    EXPECT_EQ(packet.LookUpDestinationText(), "dest");
    // Two lookups of the destination cost one question. The source was not asked for either, so
    // Process alone does not resolve it.
    EXPECT_EQ(m_resolver.reverseCalls, 1);
}

TEST_F(NameResolutionTest, AddressMatchesWholeFieldNotPrefix)
{
    m_resolver.AddName("10.0.0.1", "resolved1");
    // The longer address comes first, so a comparison by prefix would return host12.
    WriteFileBytes(DnsFile(), "10.0.0.12\thost12\r\r\n10.0.0.1\thost1\r\r\n");
    EXPECT_EQ(SourceColumn({10, 0, 0, 1}), "host1");
    EXPECT_EQ(m_resolver.reverseCalls, 0);

    WriteFileBytes(DnsFile(), "10.0.0.12\thost12\r\r\n");
    EXPECT_EQ(SourceColumn({10, 0, 0, 1}), "resolved1");
    EXPECT_EQ(m_resolver.reverseCalls, 1);
}

struct FileCase {
    std::string bytes;
    std::string name;  // expected for 10.0.0.1, empty when not found
};

class DnsFileReadTest : public NameResolutionTest, public ::testing::WithParamInterface<FileCase> {};

// Reads the same bytes once directly and once through the cache; the two readers must agree.
TEST_P(DnsFileReadTest, AnyLineEndsAndNameCleaning)
{
    WriteFileBytes(DnsFile(), GetParam().bytes);
    EXPECT_EQ(LookupDnsFile(DnsFile().string(), "10.0.0.1"), GetParam().name);
    // The parsed cache reads records by the same rule.
    DnsFileCache cache(FileChangeMonitor::Shared());
    EXPECT_EQ(cache.Lookup(DnsFile().string(), "10.0.0.1"), GetParam().name);
}

// The name is what follows the first tab, with later tabs dropped: ho, tab, st1 gives host1. A
// line without a tab gives the address itself as the name. A blank after the address spoils the
// match, and of two usable records the first wins.
INSTANTIATE_TEST_SUITE_P(
    Files, DnsFileReadTest,
    ::testing::Values(FileCase{"10.0.0.1\thost1\r\r\n", "host1"}, FileCase{"10.0.0.1\thost1\r\n", "host1"},
                      FileCase{"x\n10.0.0.1\thost1\n", "host1"}, FileCase{"10.0.0.1\thost1", "host1"},
                      FileCase{"10.0.0.1\tho\tst1\r\r\n", "host1"}, FileCase{"10.0.0.1\t\r\r\n", ""},
                      FileCase{"10.0.0.1\r\r\n", "10.0.0.1"}, FileCase{"10.0.0.10\thost10\n", ""},
                      FileCase{"10.0.0.1 \thost1\n", ""}, FileCase{"10.0.0.1\tfirst\n10.0.0.1\tsecond\n", "first"},
                      // Unusable records are passed over, so a later good record is found.
                      FileCase{"10.0.0.1\ttwo words\n10.0.0.1\tgood\n", "good"},
                      FileCase{"10.0.0.1\t<b>x</b>\r\r\n", ""}, FileCase{"", ""}),
    [](const ::testing::TestParamInfo<FileCase>& tested) { return ParamName(tested.index, tested.param.bytes); });

TEST_F(NameResolutionTest, MissingFileFindsNothing)
{
    EXPECT_EQ(LookupDnsFile(DnsFile().string(), "10.0.0.1"), "");
    EXPECT_EQ(LookupDnsFile("", "10.0.0.1"), "");
}

class UnsafeNameTest : public NameResolutionTest, public ::testing::WithParamInterface<std::string> {};

// The name must be refused in two places: when the resolver returns it and when it is handed to
// AppendDnsFile directly.
TEST_P(UnsafeNameTest, IsNeitherShownNorRecorded)
{
    m_resolver.AddName("192.168.0.7", GetParam());
    EXPECT_EQ(SourceColumn({192, 168, 0, 7}), "192.168.0.7");
    // Not even an empty file may be left behind.
    EXPECT_FALSE(std::filesystem::exists(DnsFile()));
    EXPECT_FALSE(AppendDnsFile(DnsFile().string(), "192.168.0.7", GetParam()));
    EXPECT_FALSE(std::filesystem::exists(DnsFile()));
}

// Tabs and line ends would break the record format, the others mean something to a shell or in
// markup. 254 letters are one more than the 253 a DNS name can have as text.
INSTANTIATE_TEST_SUITE_P(Names, UnsafeNameTest,
                         ::testing::Values("evil\thost", "evil\nhost", "evil\rhost", "evil host", "evil;rm -rf ~",
                                           "$(reboot)", "`id`.example", "<script>alert(1)</script>",
                                           "a&b|c>d", std::string(254, 'a'), ""),
                         [](const ::testing::TestParamInfo<std::string>& tested) {
                             return ParamName(tested.index, tested.param);
                         });

TEST_F(NameResolutionTest, UnusableFileRecordIsReplacedByResolverName)
{
    WriteFileBytes(DnsFile(), "192.168.0.8\tbad name\r\r\n");
    m_resolver.AddName("192.168.0.8", "good8");
    EXPECT_EQ(SourceColumn({192, 168, 0, 8}), "good8");
    EXPECT_EQ(SourceColumn({192, 168, 0, 8}), "good8");
    EXPECT_EQ(m_resolver.reverseCalls, 1);
    // The bad record stays where it is and the good one goes after it. The second lookup passes
    // over the first record and finds good8 without another question.
    EXPECT_EQ(ReadFileBytes(DnsFile()), "192.168.0.8\tbad name\r\r\n192.168.0.8\tgood8\r\r\n");
}

// Found by the DNS file fuzzer: a record appended to a file whose last line had no line end was
// joined to that line, so it was never found and the earlier record's name was spoilt.
TEST_F(NameResolutionTest, RecordAppendedAfterALastLineWithoutLineEndStartsItsOwnLine)
{
    WriteFileBytes(DnsFile(), "10.0.0.1	host1");
    m_resolver.AddName("10.0.0.2", "host2");
    EXPECT_EQ(SourceColumn({10, 0, 0, 2}), "host2");
    // The append first ends the open line, then writes its own record, both with CR CR LF.
    EXPECT_EQ(ReadFileBytes(DnsFile()), "10.0.0.1\thost1\r\r\n10.0.0.2\thost2\r\r\n");
    EXPECT_EQ(LookupDnsFile(DnsFile().string(), "10.0.0.1"), "host1");
    EXPECT_EQ(LookupDnsFile(DnsFile().string(), "10.0.0.2"), "host2");

    // The fuzzer's own input: a last line holding a NUL byte.
    WriteFileBytes(DnsFile(), std::string("\n\0", 2));
    // These functions do not insist on an IP address as the key; a bracket is stored and found
    // like one.
    EXPECT_TRUE(AppendDnsFile(DnsFile().string(), "]", "U"));
    EXPECT_EQ(LookupDnsFile(DnsFile().string(), "]"), "U");
}

// Found by the DNS file fuzzer: the CR that ends a last line without LF counted as part of the line
// until a record was appended after it, so appending changed what the earlier line meant.
TEST_F(NameResolutionTest, LastLineCutShortOfItsLfReadsTheSameBeforeAndAfterAnAppend)
{
    WriteFileBytes(DnsFile(), "10.0.0.1\thost1\r\n10.0.0.2\r");
    // Kept as it is and compared after the append, because the test is about the meaning staying
    // the same, whatever it is.
    const std::string before = LookupDnsFile(DnsFile().string(), "10.0.0.2");
    EXPECT_TRUE(AppendDnsFile(DnsFile().string(), "10.0.0.3", "host3"));
    EXPECT_EQ(LookupDnsFile(DnsFile().string(), "10.0.0.2"), before);
    EXPECT_EQ(LookupDnsFile(DnsFile().string(), "10.0.0.3"), "host3");
    EXPECT_EQ(LookupDnsFile(DnsFile().string(), "10.0.0.1"), "host1");
}

TEST_F(NameResolutionTest, UnwritableFileStillShowsTheName)
{
    m_settings.SetString(SettingKey::kDNSFileLocation, (m_dir / "missing-folder/FileDNS.txt").string());
    m_resolver.AddName("192.168.0.9", "host9");
    EXPECT_EQ(SourceColumn({192, 168, 0, 9}), "host9");
    EXPECT_EQ(SourceColumn({192, 168, 0, 9}), "host9");
    // Nothing could be recorded, so the second packet has to ask again.
    EXPECT_EQ(m_resolver.reverseCalls, 2);
}

// Text that is not an address ends in an empty result before the resolver is reached.
TEST_F(NameResolutionTest, TextThatIsNoAddressIsNotLookedUp)
{
    EXPECT_EQ(ResolveAddress("host5", m_resolver, m_settings), "");
    EXPECT_EQ(ResolveAddress("", m_resolver, m_settings), "");
    EXPECT_EQ(m_resolver.reverseCalls, 0);
}

// The system resolver, asking a dnsmasq on loopback inside a private namespace.
class SystemNameResolutionTest : public NameResolutionTest {
protected:
    // A skip in SetUp keeps the test body from running, so no namespace is created.
    void SetUp() override
    {
        if (MaySkipNamespaceTests())
            GTEST_SKIP() << "needs root for network namespaces";
    }
};

TEST_F(SystemNameResolutionTest, NamesFromTheServerAreShownAndRecordedUnlessUnsafe)
{
    // Reverse DNS names list the address parts backwards: 5.0.168.192.in-addr.arpa asks for
    // 192.168.0.5. The function passed in collects its results as text, which is checked after the
    // run.
    const DnsServerRun run = RunWithDnsServer(
        {"--ptr-record=5.0.168.192.in-addr.arpa,host5.test", "--ptr-record=6.0.168.192.in-addr.arpa,bad name.test",
         "--ptr-record=7.0.168.192.in-addr.arpa,x$(id).test", "--ptr-record=8.0.168.192.in-addr.arpa,<b>.test"},
        [] {
            CPacket packet;  // the system resolver
            std::string out;
            // Addresses 5 to 8 have a record on the server; 9 has none and shows what a failed
            // lookup looks like.
            for (int last = 5; last <= 9; ++last) {
                AddressedDatagram datagram({192, 168, 0, static_cast<unsigned char>(last)}, {10, 0, 0, 99});
                packet.Process(datagram.View(), false, std::timespec{});
                out += packet.LookUpSourceText() + "\n";
            }
            return out;
        });
    ASSERT_TRUE(run.ok) << run.error;
    // The names for 6, 7 and 8 contain a blank, shell characters and markup, so their rows fall
    // back to the address just like 9.
    EXPECT_EQ(run.output, "host5.test\n192.168.0.6\n192.168.0.7\n192.168.0.8\n192.168.0.9\n");
    // A single record: neither refused names nor failed lookups reach the file.
    EXPECT_EQ(ReadFileBytes(DnsFile()), "192.168.0.5\thost5.test\r\r\n");
}

}  // namespace
