// Owners destroyed while their threads are busy: the capture engine in a flood, and while a plug-in hangs in the runner.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "packet/AsyncNameResolver.h"
#include "capture/CCaptureEngine.h"
#include "protocols/CProtocolCatalog.h"
#include "platform/CaptureSource.h"
#include "protocols/DefaultProtocolStage.h"
#include "tests/capture/EngineFixture.h"
#include "tests/support/ChildExists.h"
#include "tests/support/FakeDnsServer.h"
#include "platform/FileChangeMonitor.h"
#include "tests/support/TestDatagram.h"
#include "tests/support/ProcessMaps.h"
#include "settings/SettingKeys.h"

namespace {

using namespace std::chrono_literals;

// A source that always has the next datagram: UDP from 10.9.x.y, a new source address each time.
class FloodSource : public CaptureSource {
public:
    explicit FloodSource(int protocol = 17) : m_protocol(protocol) {}
    ReceiveResult Receive(unsigned char* buffer, std::size_t capacity) override
    {
        ReceiveResult result;
        if (m_interrupted.load()) {
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        }
        TestDatagram datagram(m_protocol, 40);
        const unsigned n = m_sent++;
        datagram.Set(12, {10, 9, static_cast<unsigned char>(n / 250 % 250), static_cast<unsigned char>(n % 250 + 1)});
        datagram.Set(16, {10, 9, 255, 1});
        const Datagram bytes = datagram.View();
        result.bytes = std::min<std::size_t>(bytes.Size(), capacity);
        std::memcpy(buffer, bytes.Data(), result.bytes);
        result.status = ReceiveResult::Status::Datagram;
        result.when = {1072915200, 0};
        return result;
    }
    void Interrupt() override { m_interrupted = true; }

private:
    int m_protocol;
    unsigned m_sent = 0;
    std::atomic<bool> m_interrupted{false};
};

// Counts rows slowly, so the receive thread is always inside the sink or on its way there.
class SlowSink : public RowSink {
public:
    std::uint64_t AppendRow(const RowTexts&, bool, const std::function<void(std::uint64_t)>& beforeAppend) override
    {
        const std::uint64_t number = ++m_rows;
        if (beforeAppend)
            beforeAppend(number);
        std::this_thread::sleep_for(50us);
        return number;
    }
    void ReplaceAddress(const std::string&, const std::string&) override { ++m_replaced; }
    std::uint64_t Rows() const { return m_rows.load(); }

private:
    std::atomic<std::uint64_t> m_rows{0};
    std::atomic<std::uint64_t> m_replaced{0};
};

bool Eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 20000 && !done(); ++i)
        std::this_thread::sleep_for(1ms);
    return done();
}

// The first child of this process (the plug-in runner, started by the receive thread), 0 while
// there is none.
pid_t FirstChild()
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        pid_t child = 0;
        if (children >> child)
            return child;
    }
    return 0;
}

}  // namespace

// The engine goes (without Stop) while its receive thread floods the sink, writes temporary files
// and queues name lookups. Each thing it used is freed right after: under AddressSanitizer a
// thread that outlived the engine and touched one of them would be reported.
TEST(OwnerLifetime, TheEngineDestroyedMidFloodLeavesNoThreadBehind)
{
    EngineScratch scratch;
    scratch.Settings().SetBool(SettingKey::kAutoDNSResolve, true);
    scratch.Settings().SetBool(SettingKey::kUseDNSFile, true);
    scratch.Settings().SetString(SettingKey::kDNSFileLocation, "Resource/FileDNS.txt");
    FakeDnsServer server;  // holds every question unanswered
    ASSERT_TRUE(server.Valid());
    AsyncNameResolver::Options options;
    options.lookup.servers = server.Servers();
    options.lookup.lookups = "b";
    options.lookup.timeout = 20s;
    auto names = std::make_shared<AsyncNameResolver>(FileChangeMonitor::Shared(), options);
    auto folder = std::make_unique<PacketStore>((scratch.Dir() / "tmp").string());
    auto sink = std::make_unique<SlowSink>();

    CaptureEnvironment environment;
    environment.packetStore = folder.get();
    environment.names = names;
    auto engine = std::make_unique<CCaptureEngine>(*sink, environment);
    ASSERT_EQ(engine->StartWithSource(std::make_unique<FloodSource>()), 1);
    ASSERT_TRUE(Eventually([&] { return sink->Rows() >= 200 && names->Outstanding() >= 100; }));

    engine.reset();
    const std::uint64_t rows = sink->Rows();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sink->Rows(), rows) << "no row arrives after the engine is gone";
    names.reset();  // the last owner: its questions are cancelled and its thread joined
    folder.reset();
    sink.reset();
}

// The engine goes while its receive thread waits for the plug-in runner, whose plug-in never
// returns: the engine's end kills and reaps the runner, and no thread or process is left.
TEST(OwnerLifetime, TheEngineDestroyedWhileAPluginHangsEndsTheRunnerToo)
{
    EngineScratch scratch;
    scratch.Settings().SetBool(SettingKey::kTempFile, false);
    CProtocolCatalog("Resource/ProtocolFile.txt")
        .SetEntry("99", {"", "", std::string(HALVERN_BIN_DIR) + "/hvtest_Sleep.so", "", ""});
    auto sink = std::make_unique<SlowSink>();
    CaptureEnvironment environment;
    environment.makeStage = [] { return MakeDefaultProtocolStage(); };
    auto engine = std::make_unique<CCaptureEngine>(*sink, environment);
    ASSERT_EQ(engine->StartWithSource(std::make_unique<FloodSource>(99)), 1);

    pid_t runner = 0;
    ASSERT_TRUE(Eventually([&] {
        runner = FirstChild();
        return runner != 0 && HasMapped(runner, "hvtest_Sleep.so");
    })) << "the runner never called the plug-in";

    engine.reset();
    EXPECT_FALSE(ChildExists(runner)) << "the runner was killed and reaped";
    const std::uint64_t rows = sink->Rows();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sink->Rows(), rows);
    sink.reset();
}
