// Tests of asynchronous name resolution: never waiting, one question per address, answers, failures and overruns.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "AsyncNameResolver.h"
#include "CPacket.h"
#include "CSettingsStore.h"
#include "FileChangeMonitor.h"
#include "GatedResolver.h"
#include "TempDir.h"
#include "TestDatagram.h"

namespace {

// A steady clock that moves only when the test says so.
class ManualClock {
public:
    AsyncNameResolver::Clock Function()
    {
        return [this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(m_seconds.load())); };
    }
    void Advance(int seconds) { m_seconds += seconds; }

private:
    std::atomic<long long> m_seconds{1000};
};

// Collects the callback's answers.
class Answers {
public:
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
        return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_answers.size() >= count; });
    }
    std::vector<std::pair<std::string, std::string>> Get()
    {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, std::string>> m_answers;
};

// Waits until no lookup is outstanding; false when that did not happen within a generous guard.
bool WaitIdle(const AsyncNameResolver& names)
{
    for (int i = 0; i < 20000 && names.Outstanding() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return names.Outstanding() == 0;
}

class AsyncNameResolverTest : public ::testing::Test {
protected:
    AsyncNameResolverTest() : m_cwd(m_dir.Path()), m_settingsEnv("HALVERN_SETTINGS", (m_dir / "settings.ini").string())
    {
        std::filesystem::create_directories(m_dir / "Resource/Filter");
        for (const char* file : {"protocol.txt", "src_ip.txt", "src_port.txt", "dest_ip.txt", "dest_port.txt"})
            WriteFileBytes(m_dir / "Resource/Filter" / file, "");
        m_settings.SetBool("AutoDNSResolve", true);
        m_settings.SetBool("UseDNSFile", true);
        m_settings.SetString("DNSFileLocation", "Resource/FileDNS.txt");
    }
    ~AsyncNameResolverTest() override { m_resolver->Open(); }

    // The pool under test; the fixture opens the gate before it is destroyed.
    std::unique_ptr<AsyncNameResolver>& MakeNames(std::size_t threads = 1, std::size_t maxThreads = 16,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(3))
    {
        AsyncNameResolver::Options options;
        options.threads = threads;
        options.maxThreads = maxThreads;
        options.timeout = timeout;
        options.clock = m_clock.Function();
        m_names = std::make_unique<AsyncNameResolver>(m_resolver, FileChangeMonitor::Shared(), options);
        m_names->SetCallback(m_answers.Callback());
        return m_names;
    }

    // The source and destination columns of one datagram, processed as the receive thread does.
    std::pair<std::string, std::string> Columns(CPacket& packet, unsigned sourceLast)
    {
        FileChangeMonitor::Batch batch(FileChangeMonitor::Shared());
        TestDatagram datagram(47, 20);
        datagram.Set(12, {192, 168, 0, sourceLast}).Set(16, {10, 0, 0, 99});
        packet.Process(datagram.Buffer(), false, std::timespec{});
        std::string source = packet.GetSourceText();
        return {source, packet.GetDestinationText()};
    }

    std::filesystem::path DnsFile() const { return m_dir / "Resource/FileDNS.txt"; }

    TempDir m_dir;
    ScopedWorkingDirectory m_cwd;
    ScopedEnv m_settingsEnv;
    CSettingsStore m_settings;
    std::shared_ptr<GatedResolver> m_resolver = std::make_shared<GatedResolver>();
    ManualClock m_clock;
    Answers m_answers;
    std::unique_ptr<AsyncNameResolver> m_names;
};

TEST_F(AsyncNameResolverTest, ABlockedLookupNeverHoldsTheRowAndIsQueuedOnce)
{
    auto& names = MakeNames();
    CPacket packet(nullptr, m_resolver.get(), names.get());
    EXPECT_EQ(Columns(packet, 5), std::make_pair(std::string("192.168.0.5"), std::string("10.0.0.99")));
    ASSERT_TRUE(m_resolver->WaitForQuestions(1));
    EXPECT_EQ(names->Outstanding(), 2U);
    EXPECT_EQ(Columns(packet, 5), std::make_pair(std::string("192.168.0.5"), std::string("10.0.0.99")));
    EXPECT_EQ(names->Outstanding(), 2U) << "an address already queued is not queued again";
    EXPECT_EQ(m_resolver->Asked().size(), 1U);
    EXPECT_TRUE(m_answers.Get().empty());
    EXPECT_FALSE(std::filesystem::exists(DnsFile()));
}

TEST_F(AsyncNameResolverTest, ALaterAnswerIsReportedRecordedAndShownForTheNextDatagram)
{
    m_resolver->AddName("192.168.0.5", "host5");
    auto& names = MakeNames();
    CPacket packet(nullptr, m_resolver.get(), names.get());
    EXPECT_EQ(Columns(packet, 5).first, "192.168.0.5");
    m_resolver->Open();
    ASSERT_TRUE(m_answers.WaitFor(1));
    ASSERT_TRUE(WaitIdle(*names));
    EXPECT_EQ(m_answers.Get(), (std::vector<std::pair<std::string, std::string>>{{"192.168.0.5", "host5"}}));
    EXPECT_EQ(ReadFileBytes(DnsFile()), "192.168.0.5\thost5\r\r\n");
    EXPECT_EQ(Columns(packet, 5).first, "host5");
    EXPECT_EQ(names->Outstanding(), 0U);
    EXPECT_EQ(m_resolver->Asked().size(), 2U) << "source and destination, once each";
}

TEST_F(AsyncNameResolverTest, NamesFromTheDnsFileAndEarlierAnswersNeedNoQuestion)
{
    WriteFileBytes(DnsFile(), "192.168.0.5\tfromfile\r\r\n");
    m_resolver->AddName("10.0.0.99", "dest");
    m_resolver->Open();
    auto& names = MakeNames();
    EXPECT_EQ(names->NameOf("192.168.0.5", "Resource/FileDNS.txt"), "fromfile");
    EXPECT_EQ(names->NameOf("10.0.0.99", ""), "");
    ASSERT_TRUE(m_answers.WaitFor(1));
    EXPECT_EQ(names->NameOf("10.0.0.99", ""), "dest");
    EXPECT_FALSE(ReadFileBytes(DnsFile()).find("dest") != std::string::npos) << "not recorded without UseDNSFile";
    EXPECT_EQ(m_resolver->Asked(), std::vector<std::string>{"10.0.0.99"});
    EXPECT_EQ(names->NameOf("not an address", ""), "");
    EXPECT_EQ(names->Outstanding(), 0U);
}

TEST_F(AsyncNameResolverTest, AFailedAddressIsAskedAgainOnlyAfterSixtySeconds)
{
    m_resolver->Open();
    auto& names = MakeNames();
    EXPECT_EQ(names->NameOf("192.168.0.6", ""), "");
    ASSERT_TRUE(WaitIdle(*names));
    EXPECT_EQ(names->NameOf("192.168.0.6", ""), "");
    EXPECT_EQ(names->Outstanding(), 0U);
    m_clock.Advance(59);
    EXPECT_EQ(names->NameOf("192.168.0.6", ""), "");
    EXPECT_EQ(names->Outstanding(), 0U);
    m_clock.Advance(2);
    EXPECT_EQ(names->NameOf("192.168.0.6", ""), "");
    ASSERT_TRUE(m_resolver->WaitForQuestions(2));
    EXPECT_EQ(m_resolver->Asked(), (std::vector<std::string>{"192.168.0.6", "192.168.0.6"}));
    EXPECT_TRUE(m_answers.Get().empty());
}

class InvalidAnswerTest : public AsyncNameResolverTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(InvalidAnswerTest, IsNeverShownNorRecordedNorReported)
{
    m_resolver->AddName("192.168.0.7", GetParam());
    m_resolver->Open();
    auto& names = MakeNames();
    CPacket packet(nullptr, m_resolver.get(), names.get());
    EXPECT_EQ(Columns(packet, 7).first, "192.168.0.7");
    ASSERT_TRUE(WaitIdle(*names));
    EXPECT_EQ(Columns(packet, 7).first, "192.168.0.7");
    EXPECT_TRUE(m_answers.Get().empty());
    EXPECT_FALSE(std::filesystem::exists(DnsFile()));
}

INSTANTIATE_TEST_SUITE_P(Names, InvalidAnswerTest,
                         ::testing::Values("evil\thost", "evil\r\nhost", "two words", "$(reboot)", std::string(254, 'a'),
                                           ""));

TEST_F(AsyncNameResolverTest, AnOverrunLookupIsAbandonedAndItsThreadReplacedWithinTheBound)
{
    auto& names = MakeNames(1, 2);
    EXPECT_EQ(names->NameOf("10.0.0.1", ""), "");
    ASSERT_TRUE(m_resolver->WaitForQuestions(1));
    EXPECT_EQ(names->NameOf("10.0.0.2", ""), "");
    EXPECT_EQ(names->Outstanding(), 2U);

    m_clock.Advance(4);
    names->CheckTimeouts();
    ASSERT_TRUE(m_resolver->WaitForQuestions(2)) << "a replacement thread takes the next lookup";
    EXPECT_EQ(m_resolver->Asked(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(names->Outstanding(), 1U);
    EXPECT_EQ(names->NameOf("10.0.0.1", ""), "") << "counted as failed";
    EXPECT_EQ(names->Outstanding(), 1U);

    EXPECT_EQ(names->NameOf("10.0.0.3", ""), "");
    m_clock.Advance(4);
    names->CheckTimeouts();
    EXPECT_EQ(names->Outstanding(), 1U) << "10.0.0.3 waits: both threads are blocked and no third may start";
    EXPECT_EQ(m_resolver->Asked().size(), 2U);

    m_resolver->AddName("10.0.0.3", "three");
    m_resolver->Open();
    ASSERT_TRUE(m_answers.WaitFor(1));
    EXPECT_EQ(m_answers.Get(), (std::vector<std::pair<std::string, std::string>>{{"10.0.0.3", "three"}}));
}

// A row's answer is reused between datagrams; each thing it depends on, changed, is seen by the next one.
TEST_F(AsyncNameResolverTest, TheNextDatagramSeesDnsFileAndSettingChangesDespiteReusedAnswers)
{
    auto& names = MakeNames();
    CPacket packet(nullptr, m_resolver.get(), names.get());
    const std::vector<std::pair<std::function<void()>, std::string>> steps = {
        {[] {}, "192.168.0.5"},
        {[&] { WriteFileBytes(DnsFile(), "192.168.0.5\thostA\r\r\n"); }, "hostA"},
        {[&] { WriteFileBytes(DnsFile(), "192.168.0.5\thostB\r\r\n"); }, "hostB"},  // same size, in place
        {[&] { m_settings.SetBool("UseDNSFile", false); }, "192.168.0.5"},
        {[&] { m_settings.SetBool("UseDNSFile", true); }, "hostB"},
        {[&] { m_settings.SetBool("AutoDNSResolve", false); }, "192.168.0.5"},
        {[&] { m_settings.SetBool("AutoDNSResolve", true); }, "hostB"},
        {[&] {
             WriteFileBytes(m_dir / "other.txt", "192.168.0.5\tother\n");
             m_settings.SetString("DNSFileLocation", (m_dir / "other.txt").string());
         }, "other"},
        {[&] { std::filesystem::remove(m_dir / "other.txt"); }, "192.168.0.5"},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].first();
        EXPECT_EQ(Columns(packet, 5).first, steps[i].second) << "step " << i;
        EXPECT_EQ(Columns(packet, 5).first, steps[i].second) << "step " << i << " (reused)";
    }
    ASSERT_TRUE(m_resolver->WaitForQuestions(1));
    EXPECT_EQ(names->Outstanding(), 2U) << "each address queued once, still unanswered";
}

TEST_F(AsyncNameResolverTest, AnAnswerOutsideTheDnsFileIsShownByTheNextDatagram)
{
    m_settings.SetBool("UseDNSFile", false);
    m_resolver->AddName("192.168.0.5", "host5");
    auto& names = MakeNames();
    CPacket packet(nullptr, m_resolver.get(), names.get());
    EXPECT_EQ(Columns(packet, 5).first, "192.168.0.5");
    EXPECT_EQ(Columns(packet, 5).first, "192.168.0.5");
    m_resolver->Open();
    ASSERT_TRUE(m_answers.WaitFor(1));
    EXPECT_EQ(Columns(packet, 5).first, "host5");
    EXPECT_FALSE(std::filesystem::exists(DnsFile()));
}

TEST_F(AsyncNameResolverTest, DatagramsAloneFindAnOverrunLookupAndRetryAFailedOne)
{
    auto& names = MakeNames(1, 2);
    CPacket packet(nullptr, m_resolver.get(), names.get());
    Columns(packet, 5);
    ASSERT_TRUE(m_resolver->WaitForQuestions(1));
    Columns(packet, 5);
    EXPECT_EQ(names->Outstanding(), 2U);

    m_clock.Advance(4);
    Columns(packet, 5);
    ASSERT_TRUE(m_resolver->WaitForQuestions(2)) << "the overrun was found and a replacement asks the next";
    EXPECT_EQ(names->Outstanding(), 1U);

    m_resolver->Open();  // no names: every lookup fails
    ASSERT_TRUE(WaitIdle(*names));
    m_clock.Advance(30);
    Columns(packet, 5);
    EXPECT_EQ(names->Outstanding(), 0U) << "both failed under a minute ago";
    m_clock.Advance(31);
    Columns(packet, 5);
    ASSERT_TRUE(m_resolver->WaitForQuestions(4)) << "both are asked again after sixty seconds";
    const std::vector<std::string> asked = m_resolver->Asked();
    std::vector<std::string> again(asked.begin() + 2, asked.end());
    std::sort(again.begin(), again.end());
    EXPECT_EQ(again, (std::vector<std::string>{"10.0.0.99", "192.168.0.5"}));
}

TEST(AsyncNameResolverClock, WithoutAGivenClockNowIsSteadyClockAtMostATickLate)
{
    AsyncNameResolver names(std::make_shared<GatedResolver>(), FileChangeMonitor::Shared());
    const auto before = std::chrono::steady_clock::now();
    const auto now = names.Now();
    const auto after = std::chrono::steady_clock::now();
    EXPECT_LE(now, after) << "never ahead, so a reused answer never ends early";
    EXPECT_GE(now, before - std::chrono::milliseconds(50)) << "the same clock's start, a tick behind at most";
}

TEST_F(AsyncNameResolverTest, NoCallbackAfterTheResolverIsGone)
{
    m_resolver->AddName("10.0.0.1", "one");
    auto& names = MakeNames(1, 16, std::chrono::milliseconds(100));
    EXPECT_EQ(names->NameOf("10.0.0.1", ""), "");
    ASSERT_TRUE(m_resolver->WaitForQuestions(1));
    names.reset();  // the blocked thread is left behind
    m_resolver->Open();
    // The left thread ends and releases the resolver without reporting its answer.
    for (int i = 0; i < 20000 && m_resolver.use_count() > 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(m_resolver.use_count(), 1);
    EXPECT_TRUE(m_answers.Get().empty());
}

}  // namespace
