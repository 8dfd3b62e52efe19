// Tests of asynchronous name resolution against a DNS server on loopback: never waiting, one question per address, answers, failures, room and shut-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "packet/AsyncNameResolver.h"
#include "packet/CPacket.h"
#include "settings/CSettingsStore.h"
#include "tests/support/DnsServerNamespace.h"
#include "tests/support/FakeDnsServer.h"
#include "platform/FileChangeMonitor.h"
#include "tests/support/GatedResolver.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatagram.h"
#include "settings/SettingKeys.h"

namespace {

using namespace std::chrono_literals;
using AnswerList = std::vector<std::pair<std::string, std::string>>;

// A steady clock that moves only when the test says so.
class ManualClock {
public:
    // The returned function refers to this object, which therefore has to outlive the resolver
    // using it. Time starts at 1000 seconds and stands still between calls of Advance: after
    // Advance(59) it reads 1059.
    AsyncNameResolver::Clock Function()
    {
        return [this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(m_seconds.load())); };
    }
    void Advance(int seconds) { m_seconds += seconds; }

private:
    // Atomic, because the resolver may read the time on another thread while the test advances it.
    std::atomic<long long> m_seconds{1000};
};

// Collects the callback's answers.
class Answers {
public:
    // The callback can run on a thread other than the test's, so the list is guarded by the mutex.
    // It refers to this object, which must outlive the resolver.
    AsyncNameResolver::NameCallback Callback()
    {
        return [this](const std::string& dotted, const std::string& name) {
            std::lock_guard lock(m_mutex);
            m_answers.emplace_back(dotted, name);
            m_changed.notify_all();
        };
    }
    bool WaitFor(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        // The condition is also checked before waiting, so answers that came earlier count. False
        // means that fewer than count arrived within 20 seconds.
        return m_changed.wait_for(lock, 20s, [&] { return m_answers.size() >= count; });
    }
    AnswerList Get()
    {
        // Returns a copy made under the lock, so the caller can compare it while further answers
        // arrive.
        std::lock_guard lock(m_mutex);
        return m_answers;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    AnswerList m_answers;
};

// Waits until no lookup is outstanding; false when that did not happen within a generous guard.
bool WaitIdle(const AsyncNameResolver& names)
{
    // Polls about once a millisecond, for 20 seconds or somewhat more. It also serves where a
    // lookup fails, since a failure calls no callback but still ends the lookup.
    for (int i = 0; i < 20000 && names.Outstanding() != 0; ++i)
        std::this_thread::sleep_for(1ms);
    return names.Outstanding() == 0;
}

std::string Address(unsigned index)
{
    return "10.1." + std::to_string(index / 250) + "." + std::to_string(index % 250 + 1);
}

// Sets a resolver against a server that holds its answers back until Open, so a test can look at
// the time between question and answer. Tests ask through NameOf, or through a packet's columns as
// a received datagram would; a name arrives later, by the callback, in the DNS file and at the
// next asking. m_names is declared last and so destroyed first, while the server, clock and answer
// list it uses still exist.
class AsyncNameResolverTest : public ::testing::Test {
protected:
    // The working directory and the environment variable are in place before m_settings is
    // constructed, because members initialise in the order declared.
    AsyncNameResolverTest() : m_cwd(m_dir.Path()), m_settingsEnv("HALVERN_SETTINGS", (m_dir / "settings.ini").string())
    {
        std::filesystem::create_directories(m_dir / "Resource/Filter");
        for (const char* file : {"protocol.txt", "src_ip.txt", "src_port.txt", "dest_ip.txt", "dest_port.txt"})
            WriteFileBytes(m_dir / "Resource/Filter" / file, "");
        m_settings.SetBool(SettingKey::kAutoDNSResolve, true);
        m_settings.SetBool(SettingKey::kUseDNSFile, true);
        // A relative path, which the changed working directory turns into the file DnsFile
        // returns.
        m_settings.SetString(SettingKey::kDNSFileLocation, "Resource/FileDNS.txt");
    }

    // Asks only the test's server, with a timeout no test waits for unless it sets a shorter one.
    AsyncNameResolver::Options ServerOptions(std::chrono::milliseconds timeout = 20s)
    {
        AsyncNameResolver::Options options;
        options.lookup.servers = m_server.Servers();
        // For c-ares, "b" means DNS only, so the hosts file of the machine running the tests
        // cannot answer.
        options.lookup.lookups = "b";
        options.lookup.timeout = timeout;
        // One try sends each question once; a repeat would upset the tests that count the server's
        // questions.
        options.lookup.tries = 1;
        options.clock = m_clock.Function();
        return options;
    }
    // Hands out the owning pointer by reference, so a test can destroy the resolver at a moment of
    // its choosing. The callback is set before anything is asked, so no answer can come ahead of
    // it.
    std::unique_ptr<AsyncNameResolver>& MakeNames(AsyncNameResolver::Options options)
    {
        m_names = std::make_unique<AsyncNameResolver>(FileChangeMonitor::Shared(), std::move(options));
        m_names->SetCallback(m_answers.Callback());
        return m_names;
    }
    std::unique_ptr<AsyncNameResolver>& MakeNames() { return MakeNames(ServerOptions()); }

    // The source and destination columns of one datagram, processed as the receive thread does.
    std::pair<std::string, std::string> Columns(CPacket& packet, unsigned sourceLast)
    {
        FileChangeMonitor::Batch batch(FileChangeMonitor::Shared());
        TestDatagram datagram(47, 20);
        // Offsets 12 and 16 hold the source and destination address of an IPv4 header. The
        // destination is the same each time, so a first datagram asks two questions and one from
        // another source adds only one.
        datagram.Set(12, {192, 168, 0, sourceLast}).Set(16, {10, 0, 0, 99});
        packet.Process(datagram.View(), false, std::timespec{});
        std::string source = packet.LookUpSourceText();
        return {source, packet.LookUpDestinationText()};
    }

    std::filesystem::path DnsFile() const { return m_dir / "Resource/FileDNS.txt"; }

    TempDir m_dir;
    ScopedWorkingDirectory m_cwd;
    ScopedEnv m_settingsEnv;
    CSettingsStore m_settings;
    FakeDnsServer m_server;
    // The packet record's own resolver is never asked while names are given.
    GatedResolver m_unusedResolver;
    ManualClock m_clock;
    Answers m_answers;
    std::unique_ptr<AsyncNameResolver> m_names;
};

// The server is never opened here, so both lookups stay unanswered. The columns show the plain
// addresses at once, and neither the callback nor the DNS file sees anything.
TEST_F(AsyncNameResolverTest, ABlockedLookupNeverHoldsTheRowAndIsQueuedOnce)
{
    ASSERT_TRUE(m_server.Valid());
    auto& names = MakeNames();
    CPacket packet(nullptr, &m_unusedResolver, names.get());
    EXPECT_EQ(Columns(packet, 5), std::make_pair(std::string("192.168.0.5"), std::string("10.0.0.99")));
    ASSERT_TRUE(m_server.WaitForQuestions(2));
    EXPECT_EQ(names->Outstanding(), 2U);
    EXPECT_EQ(Columns(packet, 5), std::make_pair(std::string("192.168.0.5"), std::string("10.0.0.99")));
    EXPECT_EQ(names->Outstanding(), 2U) << "an address already queued is not queued again";
    std::vector<std::string> asked = m_server.Asked();
    // The two questions may reach the server in either order.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"10.0.0.99", "192.168.0.5"}));
    EXPECT_TRUE(m_answers.Get().empty());
    EXPECT_FALSE(std::filesystem::exists(DnsFile()));
    EXPECT_TRUE(m_unusedResolver.Asked().empty());
}

// Only the source has a name on the server. The lookup of the destination fails, which adds no
// answer and no line to the file.
TEST_F(AsyncNameResolverTest, ALaterAnswerIsReportedRecordedAndShownForTheNextDatagram)
{
    m_server.AddName("192.168.0.5", "host5");
    auto& names = MakeNames();
    CPacket packet(nullptr, &m_unusedResolver, names.get());
    EXPECT_EQ(Columns(packet, 5).first, "192.168.0.5");
    m_server.Open();
    ASSERT_TRUE(m_answers.WaitFor(1));
    // The first wait covers the callback alone; this one also covers the failing lookup of the
    // destination.
    ASSERT_TRUE(WaitIdle(*names));
    EXPECT_EQ(m_answers.Get(), (AnswerList{{"192.168.0.5", "host5"}}));
    EXPECT_EQ(ReadFileBytes(DnsFile()), "192.168.0.5\thost5\r\r\n");
    EXPECT_EQ(Columns(packet, 5).first, "host5");
    EXPECT_EQ(names->Outstanding(), 0U);
    // Still two after the second datagram: the source's name is known by then, and the
    // destination's failure holds because the clock has not moved.
    EXPECT_EQ(m_server.Asked().size(), 2U) << "source and destination, once each";
}

TEST_F(AsyncNameResolverTest, NamesFromTheDnsFileAndEarlierAnswersNeedNoQuestion)
{
    WriteFileBytes(DnsFile(), "192.168.0.5\tfromfile\r\r\n");
    m_server.AddName("10.0.0.99", "dest");
    m_server.Open();
    auto& names = MakeNames();
    EXPECT_EQ(names->NameOf("192.168.0.5", "Resource/FileDNS.txt"), "fromfile");
    EXPECT_EQ(names->NameOf("10.0.0.99", ""), "");
    ASSERT_TRUE(m_answers.WaitFor(1));
    // The name now comes from the resolver's memory, as the next line shows that the file does not
    // hold it.
    EXPECT_EQ(names->NameOf("10.0.0.99", ""), "dest");
    EXPECT_EQ(ReadFileBytes(DnsFile()).find("dest"), std::string::npos) << "not recorded without UseDNSFile";
    EXPECT_EQ(m_server.Asked(), std::vector<std::string>{"10.0.0.99"});
    EXPECT_EQ(names->NameOf("not an address", ""), "");
    // A leading zero makes it a different text from 10.0.0.99. Neither this nor the text before it
    // is queued, as the count of zero shows.
    EXPECT_EQ(names->NameOf("10.0.0.099", ""), "") << "not the dotted form";
    EXPECT_EQ(names->Outstanding(), 0U);
}

// Unknown to the server (NXDOMAIN) or unanswered until the question times out: either way a failure.
class FailedLookupTest : public AsyncNameResolverTest, public ::testing::WithParamInterface<bool> {};

// The manual clock passes the sixty seconds without waiting. The failure at 1000 holds until 1060:
// at 1059 nothing is asked, at 1061 the same address goes to the server a second time.
TEST_P(FailedLookupTest, IsAskedAgainOnlyAfterSixtySeconds)
{
    const bool silent = GetParam();
    if (silent)
        m_server.Silent();
    else
        m_server.Open();
    // The silent case has to run into its timeout, so that is short; in the other the server
    // answers, and the long one keeps a slow machine from turning the answer into a timeout.
    auto& names = MakeNames(ServerOptions(silent ? 50ms : 20s));
    EXPECT_EQ(names->NameOf("192.168.0.6", ""), "");
    ASSERT_TRUE(WaitIdle(*names));
    AsyncNameResolver::TimePoint validUntil;
    // The third argument receives the time up to which the caller may reuse this answer without
    // asking again.
    EXPECT_EQ(names->NameOf("192.168.0.6", "", validUntil), "");
    EXPECT_EQ(validUntil, m_clock.Function()() + 60s) << "the answer holds until the failure may be asked again";
    EXPECT_EQ(names->Outstanding(), 0U);
    m_clock.Advance(59);
    EXPECT_EQ(names->NameOf("192.168.0.6", ""), "");
    EXPECT_EQ(names->Outstanding(), 0U);
    m_clock.Advance(2);
    EXPECT_EQ(names->NameOf("192.168.0.6", ""), "");
    ASSERT_TRUE(m_server.WaitForQuestions(2));
    EXPECT_EQ(m_server.Asked(), (std::vector<std::string>{"192.168.0.6", "192.168.0.6"}));
    EXPECT_TRUE(m_answers.Get().empty());
    EXPECT_FALSE(std::filesystem::exists(DnsFile()));
}

INSTANTIATE_TEST_SUITE_P(Lookups, FailedLookupTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& tested) {
                             // GoogleTest allows only letters, digits and underscores here, and
                             // each name must be unique within the suite.
                             return tested.param ? std::string("TimedOut") : std::string("NotFound");
                         });

// The label becomes part of the test's name, which could not hold the tabs, spaces and signs of
// the name under test.
struct InvalidName {
    const char* label;
    std::string name;
};

class InvalidAnswerTest : public AsyncNameResolverTest, public ::testing::WithParamInterface<InvalidName> {};

// An answer that is no valid host name is treated like a failed lookup. Tab and line break matter
// most for the DNS file, where they separate the fields and lines: "evil\r\nhost" would spill into
// a second line.
TEST_P(InvalidAnswerTest, IsNeverShownNorRecordedNorReported)
{
    m_server.AddName("192.168.0.7", GetParam().name);
    m_server.Open();
    auto& names = MakeNames();
    CPacket packet(nullptr, &m_unusedResolver, names.get());
    EXPECT_EQ(Columns(packet, 7).first, "192.168.0.7");
    // No callback is due, so the end of the lookups is the only thing to wait for. The check that
    // counts is the next one, made with the answer already in.
    ASSERT_TRUE(WaitIdle(*names));
    EXPECT_EQ(Columns(packet, 7).first, "192.168.0.7");
    EXPECT_TRUE(m_answers.Get().empty());
    EXPECT_FALSE(std::filesystem::exists(DnsFile()));
}

// 254 characters in labels of at most 63: one more than a host name may have.
std::string TooLongName()
{
    std::string name;
    // The sizes on the right are those before the append. Three rounds add 63 letters and a dot,
    // giving 64, 128 and 192; the fourth adds the remaining 62 letters and no dot, since 192 + 64
    // is not below 254. The labels are thus valid and only the total is too long.
    while (name.size() < 254)
        name += std::string(std::min<std::size_t>(63, 254 - name.size()), 'a') + (name.size() + 64 < 254 ? "." : "");
    return name.substr(0, 254);
}

INSTANTIATE_TEST_SUITE_P(Names, InvalidAnswerTest,
                         ::testing::Values(InvalidName{"Tab", "evil\thost"}, InvalidName{"LineBreak", "evil\r\nhost"},
                                           InvalidName{"Space", "two words"}, InvalidName{"Shell", "$(reboot)"},
                                           InvalidName{"TooLong", TooLongName()}, InvalidName{"Empty", ""}),
                         [](const ::testing::TestParamInfo<InvalidName>& tested) { return std::string(tested.param.label); });

// A row's answer is reused between datagrams; each thing it depends on, changed, is seen by the next one.
TEST_F(AsyncNameResolverTest, TheNextDatagramSeesDnsFileAndSettingChangesDespiteReusedAnswers)
{
    auto& names = MakeNames();
    CPacket packet(nullptr, &m_unusedResolver, names.get());
    // Each step pairs a change with the source text expected after it. The server never answers,
    // so a name can only come from the file, and the plain address means that no file entry
    // applies. The third step keeps the file's size, so a comparison of sizes would miss it. The
    // last one removes the file, and its name must go too, although it was just shown.
    const std::vector<std::pair<std::function<void()>, std::string>> steps = {
        {[] {}, "192.168.0.5"},
        {[&] { WriteFileBytes(DnsFile(), "192.168.0.5\thostA\r\r\n"); }, "hostA"},
        {[&] { WriteFileBytes(DnsFile(), "192.168.0.5\thostB\r\r\n"); }, "hostB"},  // same size, in place
        {[&] { m_settings.SetBool(SettingKey::kUseDNSFile, false); }, "192.168.0.5"},
        {[&] { m_settings.SetBool(SettingKey::kUseDNSFile, true); }, "hostB"},
        {[&] { m_settings.SetBool(SettingKey::kAutoDNSResolve, false); }, "192.168.0.5"},
        {[&] { m_settings.SetBool(SettingKey::kAutoDNSResolve, true); }, "hostB"},
        {[&] {
             WriteFileBytes(m_dir / "other.txt", "192.168.0.5\tother\n");
             m_settings.SetString(SettingKey::kDNSFileLocation, (m_dir / "other.txt").string());
         }, "other"},
        {[&] { std::filesystem::remove(m_dir / "other.txt"); }, "192.168.0.5"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].first();
        EXPECT_EQ(Columns(packet, 5).first, steps[i].second) << "step " << i;
        // The second look, with nothing changed, has to give the same text when the answer is
        // reused.
        EXPECT_EQ(Columns(packet, 5).first, steps[i].second) << "step " << i << " (reused)";
    }
    ASSERT_TRUE(m_server.WaitForQuestions(2));
    // Both addresses were asked in the first step; none of the later changes may queue them again.
    EXPECT_EQ(names->Outstanding(), 2U) << "each address queued once, still unanswered";
}

TEST_F(AsyncNameResolverTest, AnAnswerOutsideTheDnsFileIsShownByTheNextDatagram)
{
    m_settings.SetBool(SettingKey::kUseDNSFile, false);
    m_server.AddName("192.168.0.5", "host5");
    auto& names = MakeNames();
    CPacket packet(nullptr, &m_unusedResolver, names.get());
    EXPECT_EQ(Columns(packet, 5).first, "192.168.0.5");
    // The second datagram reuses the answer "no name yet". The name's arrival has to end that
    // reuse, although no file or setting changes.
    EXPECT_EQ(Columns(packet, 5).first, "192.168.0.5");
    m_server.Open();
    ASSERT_TRUE(m_answers.WaitFor(1));
    // Nothing but the callback is waited for, so the resolver must have stored the name before it
    // makes the call.
    EXPECT_EQ(Columns(packet, 5).first, "host5");
    EXPECT_FALSE(std::filesystem::exists(DnsFile()));
}

// The server answers nothing until all 300 questions are in, so a resolver that waited for one
// answer before the next question would stop here. The default limits must therefore allow 300 at
// once.
TEST_F(AsyncNameResolverTest, ManyQuestionsAreInFlightAtOnceAndAllAnswered)
{
    constexpr unsigned kCount = 300;
    for (unsigned i = 0; i < kCount; ++i)
        m_server.AddName(Address(i), "host" + std::to_string(i));
    auto& names = MakeNames();
    for (unsigned i = 0; i < kCount; ++i)
        EXPECT_EQ(names->NameOf(Address(i), "Resource/FileDNS.txt"), "");
    ASSERT_TRUE(m_server.WaitForQuestions(kCount))
        << "all asked while none was answered; asked " << m_server.Asked().size() << ", outstanding "
        << names->Outstanding();
    EXPECT_EQ(names->Outstanding(), kCount);
    m_server.Open();
    ASSERT_TRUE(m_answers.WaitFor(kCount));
    ASSERT_TRUE(WaitIdle(*names));
    const std::string file = ReadFileBytes(DnsFile());
    for (unsigned i = 0; i < kCount; ++i) {
        // Answers may be recorded in any order, so each line is searched for. The line end is part
        // of the search, which keeps host1 from matching host10.
        EXPECT_NE(file.find(Address(i) + "\thost" + std::to_string(i) + "\r\r\n"), std::string::npos) << Address(i);
        EXPECT_EQ(names->NameOf(Address(i), ""), "host" + std::to_string(i));
    }
    EXPECT_EQ(m_server.Asked().size(), kCount);
}

// Outstanding counts the lookups still waiting for a turn as well as those sent: with a limit of 2
// and five addresses it is 5. The server knows none of the names, so it also shows that failed
// lookups make way for the next ones.
TEST_F(AsyncNameResolverTest, QuestionsBeyondTheInFlightLimitWaitTheirTurn)
{
    AsyncNameResolver::Options options = ServerOptions();
    options.maxInFlight = 2;
    auto& names = MakeNames(std::move(options));
    for (unsigned i = 0; i < 5; ++i)
        names->NameOf(Address(i), "");
    ASSERT_TRUE(m_server.WaitForQuestions(2));
    EXPECT_EQ(names->Outstanding(), 5U);
    m_server.Open();
    ASSERT_TRUE(WaitIdle(*names));
    std::vector<std::string> asked = m_server.Asked();
    EXPECT_EQ(asked.size(), 5U);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(std::count(asked.begin(), asked.end(), Address(i)), 1) << Address(i);
}

// An address that finds the queue full is dropped, neither kept for later nor remembered as
// failed. With the clock standing still, a remembered failure would hold back the question
// expected at the end.
TEST_F(AsyncNameResolverTest, AnAddressThatFoundNoRoomIsAskedWhenNextSeenAfterRoomFreesUp)
{
    m_server.AddName("192.168.0.6", "host6");
    AsyncNameResolver::Options options = ServerOptions();
    options.maxOutstanding = 2;
    auto& names = MakeNames(std::move(options));
    CPacket packet(nullptr, &m_unusedResolver, names.get());
    Columns(packet, 5);  // 192.168.0.5 and 10.0.0.99 fill the queue
    EXPECT_EQ(Columns(packet, 6).first, "192.168.0.6");
    EXPECT_EQ(names->Outstanding(), 2U) << "192.168.0.6 found no room";
    EXPECT_EQ(Columns(packet, 6).first, "192.168.0.6");
    EXPECT_EQ(names->Outstanding(), 2U) << "and still none while both wait";

    m_server.Open();
    ASSERT_TRUE(WaitIdle(*names));
    // Free room alone does not bring the dropped address back; it has to be seen again.
    EXPECT_EQ(m_server.Asked().size(), 2U);
    // Now it is queued, but the answer comes later, so this datagram still shows the address. The
    // destination's earlier failure still holds, so the third question is for the source.
    EXPECT_EQ(Columns(packet, 6).first, "192.168.0.6");
    ASSERT_TRUE(m_server.WaitForQuestions(3)) << "seen again after room freed up: asked";
    EXPECT_EQ(m_server.Asked().back(), "192.168.0.6");
    ASSERT_TRUE(m_answers.WaitFor(1));
    EXPECT_EQ(m_answers.Get(), (AnswerList{{"192.168.0.6", "host6"}}));
    EXPECT_EQ(Columns(packet, 6).first, "host6");
}

// All 300 questions are with the server before the resolver goes, so this tests the cancelling of
// questions already sent, not of waiting ones.
TEST_F(AsyncNameResolverTest, ShutDownCancelsUnansweredQuestionsAndNothingRunsAfterwards)
{
    for (unsigned i = 0; i < 300; ++i)
        m_server.AddName(Address(i), "host" + std::to_string(i));
    auto& names = MakeNames();
    for (unsigned i = 0; i < 300; ++i)
        names->NameOf(Address(i), "Resource/FileDNS.txt");
    ASSERT_TRUE(m_server.WaitForQuestions(300));
    names.reset();  // returns without any answer: every question is cancelled
    m_server.Open();
    std::this_thread::sleep_for(50ms);  // answers that arrive now find no one to tell
    EXPECT_TRUE(m_answers.Get().empty());
    EXPECT_FALSE(std::filesystem::exists(DnsFile()));
}

// The owner goes while answers stream in and the callback is busy: destruction waits for the
// running callback, and none runs after it returned.
TEST_F(AsyncNameResolverTest, DestroyedWhileAnswersArriveNoCallbackOutlivesIt)
{
    constexpr unsigned kCount = 200;
    for (unsigned i = 0; i < kCount; ++i)
        m_server.AddName(Address(i), "host" + std::to_string(i));
    m_server.Open();
    auto names = std::make_unique<AsyncNameResolver>(FileChangeMonitor::Shared(), ServerOptions());
    auto owner = std::make_unique<std::atomic<int>>(0);  // freed right after the resolver
    std::atomic<int>* calls = owner.get();
    // Sleeping 1 ms in each call keeps the 200 answers from being through before the resolver is
    // destroyed.
    names->SetCallback([calls](const std::string&, const std::string&) {
        calls->fetch_add(1);
        std::this_thread::sleep_for(1ms);
    });
    for (unsigned i = 0; i < kCount; ++i)
        names->NameOf(Address(i), "Resource/FileDNS.txt");
    // Three calls prove that answers are streaming in, so the destruction falls into the middle of
    // them.
    while (calls->load() < 3)
        std::this_thread::sleep_for(1ms);
    names.reset();
    // Read after the destruction, when the count can no longer change, and before the counter is
    // freed.
    const int seen = calls->load();
    owner.reset();  // a callback after this would be a use after free
    std::this_thread::sleep_for(20ms);
    EXPECT_LT(seen, static_cast<int>(kCount)) << "destroyed while answers were still coming";
}

// A server list that cannot be read does not stop the construction. Error tells of it, lookups end
// as failures, and the second request is answered from the remembered failure without queueing
// anything.
TEST_F(AsyncNameResolverTest, ServersThatCannotBeUsedMakeEveryLookupFailQuietly)
{
    AsyncNameResolver::Options options = ServerOptions();
    options.lookup.servers = "not a server list";
    auto& names = MakeNames(std::move(options));
    EXPECT_FALSE(names->Error().empty());
    EXPECT_EQ(names->NameOf("192.168.0.5", ""), "");
    ASSERT_TRUE(WaitIdle(*names));
    EXPECT_EQ(names->NameOf("192.168.0.5", ""), "") << "remembered as failed";
    EXPECT_EQ(names->Outstanding(), 0U);
}

// Now is bracketed by two readings of the steady clock. It may lag by up to 50 ms: with before at
// 100.000 s, 99.990 passes and 99.940 does not.
TEST(AsyncNameResolverClock, WithoutAGivenClockNowIsSteadyClockAtMostATickLate)
{
    AsyncNameResolver names(FileChangeMonitor::Shared());
    const auto before = std::chrono::steady_clock::now();
    const auto now = names.Now();
    const auto after = std::chrono::steady_clock::now();
    EXPECT_LE(now, after) << "never ahead, so a reused answer never ends early";
    EXPECT_GE(now, before - 50ms) << "the same clock's start, a tick behind at most";
}

// With no server setting, c-ares follows the namespace's /etc/resolv.conf to its dnsmasq, and
// /etc/hosts answers first.
TEST(AsyncNameResolverSystem, ResolvConfAndHostsFileAreHonoured)
{
    // The function's text is compared as a whole: the error, then the three names, separated by
    // bars. The first name comes from the PTR record, whose address is written backwards, the
    // second from the hosts text passed last, and the third is unknown and stays empty.
    const DnsServerRun run = RunWithDnsServer(
        {"--ptr-record=1.0.0.10.in-addr.arpa,server-one.test"},
        [] {
            // Declared before the resolver and so destroyed after it, since the callback writes
            // into it.
            Answers answers;
            AsyncNameResolver names(FileChangeMonitor::Shared());
            names.SetCallback(answers.Callback());
            names.NameOf("10.0.0.1", "");
            names.NameOf("10.0.0.2", "");
            names.NameOf("10.0.0.3", "");
            if (!WaitIdle(names))
                return std::string("lookups did not end");
            return names.Error() + "|" + names.NameOf("10.0.0.1", "") + "|" + names.NameOf("10.0.0.2", "") + "|" +
                   names.NameOf("10.0.0.3", "");
        },
        "10.0.0.2\tfrom-hosts.test\n");
    // A failed run is skipped only where the environment permits that; elsewhere the assertion
    // below makes it a failure.
    if (!run.ok && MaySkipNamespaceTests())
        GTEST_SKIP() << run.error;
    ASSERT_TRUE(run.ok) << run.error;
    EXPECT_EQ(run.output, "|server-one.test|from-hosts.test|");
}

}  // namespace
