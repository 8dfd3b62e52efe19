// Cost per datagram of a parser plug-in call: in this process, through the plug-in runner one at a time and in batches, and without plug-in.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "protocols/BuiltinDecoders.h"
#include "capture/CCaptureEngine.h"
#include "packet/CPacket.h"
#include "protocols/CProtocolCatalog.h"
#include "protocols/InProcessPluginCaller.h"
#include "packet/PluginPipeline.h"
#include "protocols/RunnerPluginCaller.h"
#include "protocols/PluginRunnerLocation.h"
#include "platform/CaptureBatchWriter.h"
#include "platform/LiveCaptureSource.h"
#include "packet/ProtocolStage.h"
#include "capture/RowSink.h"

namespace {

// The folder of this program, where the build puts the plug-ins and the runner as well.
std::filesystem::path ProgramFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// A scratch catalogue that names the delivered TCP plug-in for protocol 6 and nothing for 17.
class ScratchCatalog {
public:
    ScratchCatalog()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "hv_bench_XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            m_dir = pattern;
        CProtocolCatalog(Path()).SetEntry("6", {"TCP", "", (ProgramFolder() / "TCP.so").string(), "", ""});
    }
    ~ScratchCatalog() { std::filesystem::remove_all(m_dir); }
    ScratchCatalog(const ScratchCatalog&) = delete;
    ScratchCatalog& operator=(const ScratchCatalog&) = delete;
    std::string Path() const { return (m_dir / "ProtocolFile.txt").string(); }
    const std::filesystem::path& Folder() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

// A TCP-sized datagram of protocol in a zeroed receive buffer.
struct BenchDatagram {
    explicit BenchDatagram(int protocol) : bytes(kReceiveBufferSize, 0)
    {
        bytes[0] = 0x45;
        bytes[9] = static_cast<unsigned char>(protocol);
        bytes[21] = 80;
    }
    Datagram View() const { return {bytes.data(), 60}; }
    std::vector<unsigned char> bytes;
};

void RunHost(benchmark::State& state, PluginCaller& host, int protocol, const char* expected)
{
    BenchDatagram datagram(protocol);
    CPacket packet;
    for (auto _ : state) {
        host.RunParserPlugin(packet, datagram.View());
        benchmark::DoNotOptimize(packet.GetOtherText());
    }
    if (packet.GetOtherText().rfind(expected, 0) != 0)
        state.SkipWithError(("unexpected text: " + packet.GetOtherText()).c_str());
}

void BM_PluginInProcess(benchmark::State& state)
{
    ScratchCatalog catalog;
    InProcessPluginCaller host{CProtocolCatalog(catalog.Path())};
    RunHost(state, host, 6, "Src. Port (80)   Dst. Port (0)");
}

void BM_PluginThroughRunner(benchmark::State& state)
{
    ScratchCatalog catalog;
    const std::string runner = PluginRunnerIn(ProgramFolder().string());
    if (runner.empty()) {
        state.SkipWithError("no plug-in runner beside this program");
        return;
    }
    RunnerPluginCaller host{runner, CProtocolCatalog(catalog.Path())};
    RunHost(state, host, 6, "Src. Port (80)   Dst. Port (0)");
    if (host.RunnerPid() == 0)
        state.SkipWithError("the runner did not run");
}

// The receive thread's use of the runner: datagrams are added while earlier ones are with the
// runner, and each is taken out once its text is back (or room is needed).
void BM_PluginThroughRunnerBatched(benchmark::State& state)
{
    ScratchCatalog catalog;
    const std::string runner = PluginRunnerIn(ProgramFolder().string());
    if (runner.empty()) {
        state.SkipWithError("no plug-in runner beside this program");
        return;
    }
    RunnerPluginCaller host{runner, CProtocolCatalog(catalog.Path())};
    PluginPipeline& pipeline = *host.Pipeline();
    BenchDatagram datagram(6);
    PluginResult result;
    Datagram copy;
    std::size_t wrong = 0;
    auto takeOldest = [&] {
        pipeline.Front(result, copy);
        wrong += result.summary.rfind("Src. Port (80)   Dst. Port (0)", 0) != 0;
        pipeline.Pop();
    };
    for (auto _ : state) {
        while (pipeline.Full() || pipeline.FrontReady())
            takeOldest();
        pipeline.Add(datagram.View());
    }
    while (pipeline.Size() > 0) {
        pipeline.Flush();
        takeOldest();
    }
    if (wrong != 0)
        state.SkipWithError("unexpected texts");
    if (host.RunnerPid() == 0)
        state.SkipWithError("the runner did not run");
}

// One datagram at a time after a pause (a quiet capture): added, handed on at once and waited
// for, while the runner has gone to sleep. The time is from the add to the result.
void BM_PluginThroughRunnerAlone(benchmark::State& state)
{
    ScratchCatalog catalog;
    const std::string runner = PluginRunnerIn(ProgramFolder().string());
    if (runner.empty()) {
        state.SkipWithError("no plug-in runner beside this program");
        return;
    }
    RunnerPluginCaller host{runner, CProtocolCatalog(catalog.Path())};
    PluginPipeline& pipeline = *host.Pipeline();
    BenchDatagram datagram(6);
    PluginResult result;
    Datagram copy;
    double slowest = 0;
    for (auto _ : state) {
        ::usleep(1000);  // longer than either side looks before it sleeps
        const auto start = std::chrono::steady_clock::now();
        pipeline.Add(datagram.View());
        pipeline.Flush();
        pipeline.Front(result, copy);
        pipeline.Pop();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        slowest = std::max(slowest, seconds);
    }
    state.counters["slowest_us"] = slowest * 1e6;
    if (result.summary.rfind("Src. Port (80)", 0) != 0)
        state.SkipWithError(("unexpected text: " + result.summary).c_str());
}

// The capture engine's protocol steps over the scratch catalogue, with plug-ins in the runner.
class RunnerStage final : public ProtocolStage {
public:
    RunnerStage(const std::string& runner, const std::string& catalog) : m_host(runner, CProtocolCatalog(catalog)) {}
    std::string CatalogName(int) override { return {}; }
    void Decode(CPacket& packet, Datagram datagram) override { DecodeBuiltin(packet, datagram); }
    void RunParserPlugin(CPacket& packet, Datagram datagram) override { m_host.RunParserPlugin(packet, datagram); }
    PluginPipeline* Pipeline() override { return m_host.Pipeline(); }

private:
    RunnerPluginCaller m_host;
};

// Notes when each row arrives.
class TimedSink final : public RowSink {
public:
    std::uint64_t AppendRow(const RowTexts& row, bool, const std::function<void(std::uint64_t)>& beforeAppend) override
    {
        std::lock_guard lock(m_mutex);
        ++m_rows;
        if (beforeAppend)
            beforeAppend(m_rows);
        m_last = row.other;
        m_at = std::chrono::steady_clock::now();
        m_changed.notify_all();
        return m_rows;
    }
    // Waits for row number count; when it arrived, and its "Other" text. False when it never came.
    bool WaitFor(std::uint64_t count, std::chrono::steady_clock::time_point& at, std::string& other)
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_rows >= count; }))
            return false;
        other = m_last;
        at = m_at;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_rows = 0;
    std::string m_last;
    std::chrono::steady_clock::time_point m_at;
};

// A quiet live capture: one datagram every 2 ms through the whole engine (receive, decode, plug-in
// in the runner, row). The time is from the send to the row's arrival at the sink. Argument: the
// protocol, 6 (TCP, with its plug-in) or 17 (UDP, without: the same path without the runner).
void BM_RowLatencyAtLowRate(benchmark::State& state)
{
    ScratchCatalog catalog;
    const std::string runner = PluginRunnerIn(ProgramFolder().string());
    if (runner.empty()) {
        state.SkipWithError("no plug-in runner beside this program");
        return;
    }
    // Rule files without values let every datagram through; they are read from the working directory.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(catalog.Folder());
    std::filesystem::create_directories("Resource/Filter");
    // Names are never looked up, whatever the user's settings say.
    std::ofstream("settings.ini") << "[Halvern]\r\nAutoDNSResolve=FALSE\r\nTempFile=FALSE\r\n";
    ::setenv("HALVERN_SETTINGS", (catalog.Folder() / "settings.ini").c_str(), 1);
    for (const char* name : {"protocol.txt", "src_ip.txt", "src_port.txt", "dest_ip.txt", "dest_port.txt", "text.txt"})
        std::ofstream("Resource/Filter/" + std::string(name)) << "// Filter Rules\r\n\r\n\r\n";
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    auto source = std::make_unique<LiveCaptureSource>(pair[0], -1);  // the bench plays the capture helper
    TimedSink sink;
    CaptureEnvironment environment;
    const std::string catalogPath = catalog.Path();
    environment.makeStage = [&] { return std::make_unique<RunnerStage>(runner, catalogPath); };
    CCaptureEngine engine(sink, environment);
    if (engine.StartWithSource(std::move(source)) != 1) {
        state.SkipWithError("the engine did not start");
        return;
    }
    const int protocol = static_cast<int>(state.range(0));
    BenchDatagram datagram(protocol);
    std::uint64_t sent = 0;
    double slowest = 0;
    int late = 0;  // rows that took longer than a millisecond
    std::string other;
    CaptureBatchWriter batch;
    for (auto _ : state) {
        ::usleep(2000);
        const auto start = std::chrono::steady_clock::now();
        batch.Append(datagram.View().Data(), datagram.View().Size(), datagram.View().Size(), 0, 0);
        if (!batch.Send(pair[1], 0))
            break;
        std::chrono::steady_clock::time_point arrived;
        if (!sink.WaitFor(++sent, arrived, other)) {
            state.SkipWithError("a row never came");
            break;
        }
        const double seconds = std::chrono::duration<double>(arrived - start).count();
        state.SetIterationTime(seconds);
        slowest = std::max(slowest, seconds);
        late += seconds > 1e-3;
    }
    state.counters["slowest_us"] = slowest * 1e6;
    state.counters["over_1ms"] = static_cast<double>(late);
    engine.Stop();
    ::close(pair[1]);
    std::filesystem::current_path(before);
    const std::string expected = protocol == 6 ? "Src. Port (80)   Dst. Port (0)   Seq. Num." : "Src. Port (80)   Dst. Port (0)";
    if (other.rfind(expected, 0) != 0)
        state.SkipWithError(("unexpected text: " + other).c_str());
}

// A protocol without "DLL" text: the catalogue lookup only, no runner involved.
void BM_NoPluginThroughRunnerHost(benchmark::State& state)
{
    ScratchCatalog catalog;
    RunnerPluginCaller host{PluginRunnerIn(ProgramFolder().string()), CProtocolCatalog(catalog.Path())};
    RunHost(state, host, 17, "");
}

}  // namespace

BENCHMARK(BM_PluginInProcess);
BENCHMARK(BM_PluginThroughRunner);
BENCHMARK(BM_PluginThroughRunnerBatched);
BENCHMARK(BM_PluginThroughRunnerAlone)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowLatencyAtLowRate)->Arg(6)->Arg(17)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(500);
BENCHMARK(BM_NoPluginThroughRunnerHost);
