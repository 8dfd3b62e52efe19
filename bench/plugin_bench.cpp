// Cost per datagram of a parser plug-in call: in this process, through the plug-in runner one at a time and in batches, and without plug-in.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CPacket.h"
#include "CProtocolCatalog.h"
#include "PluginHost.h"
#include "PluginPipeline.h"
#include "PluginRunnerHost.h"
#include "PluginRunnerLocation.h"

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

private:
    std::filesystem::path m_dir;
};

// A TCP-sized datagram of protocol in a zeroed receive buffer.
struct BenchDatagram {
    explicit BenchDatagram(int protocol) : bytes(kReceiveBufferSize, 0)
    {
        bytes[0] = 0x45;
        bytes[9] = static_cast<char>(protocol);
        bytes[21] = 80;
        descriptor.len = 60;
        descriptor.buf = bytes.data();
    }
    std::vector<char> bytes;
    WSABUF descriptor;
};

void RunHost(benchmark::State& state, ParserPluginHost& host, int protocol, const char* expected)
{
    BenchDatagram datagram(protocol);
    CPacket packet;
    for (auto _ : state) {
        host.RunParserPlugin(packet, datagram.descriptor);
        benchmark::DoNotOptimize(packet.GetOtherText());
    }
    if (packet.GetOtherText().rfind(expected, 0) != 0)
        state.SkipWithError(("unexpected text: " + packet.GetOtherText()).c_str());
}

void BM_PluginInProcess(benchmark::State& state)
{
    ScratchCatalog catalog;
    PluginHost host{CProtocolCatalog(catalog.Path())};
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
    PluginRunnerHost host{runner, CProtocolCatalog(catalog.Path())};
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
    PluginRunnerHost host{runner, CProtocolCatalog(catalog.Path())};
    PluginPipeline& pipeline = *host.Pipeline();
    BenchDatagram datagram(6);
    PluginResult result;
    WSABUF copy;
    std::size_t wrong = 0;
    auto takeOldest = [&] {
        pipeline.Front(result, copy);
        wrong += result.summary.rfind("Src. Port (80)   Dst. Port (0)", 0) != 0;
        pipeline.Pop();
    };
    for (auto _ : state) {
        while (pipeline.Full() || pipeline.FrontReady())
            takeOldest();
        pipeline.Add(datagram.descriptor);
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
    PluginRunnerHost host{runner, CProtocolCatalog(catalog.Path())};
    PluginPipeline& pipeline = *host.Pipeline();
    BenchDatagram datagram(6);
    PluginResult result;
    WSABUF copy;
    for (auto _ : state) {
        ::usleep(1000);  // longer than either side looks before it sleeps
        const auto start = std::chrono::steady_clock::now();
        pipeline.Add(datagram.descriptor);
        pipeline.Flush();
        pipeline.Front(result, copy);
        pipeline.Pop();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (result.summary.rfind("Src. Port (80)", 0) != 0)
        state.SkipWithError(("unexpected text: " + result.summary).c_str());
}

// A protocol without "DLL" text: the catalogue lookup only, no runner involved.
void BM_NoPluginThroughRunnerHost(benchmark::State& state)
{
    ScratchCatalog catalog;
    PluginRunnerHost host{PluginRunnerIn(ProgramFolder().string()), CProtocolCatalog(catalog.Path())};
    RunHost(state, host, 17, "");
}

}  // namespace

BENCHMARK(BM_PluginInProcess);
BENCHMARK(BM_PluginThroughRunner);
BENCHMARK(BM_PluginThroughRunnerBatched);
BENCHMARK(BM_PluginThroughRunnerAlone)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoPluginThroughRunnerHost);
