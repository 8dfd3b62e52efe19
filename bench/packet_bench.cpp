// Cost of CPacket::Process for one TCP datagram: rule files present, logging, temp files and name lookups off.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "packet/CPacket.h"
#include "settings/CSettingsStore.h"
#include "protocols/DefaultProtocolStage.h"
#include "platform/FileChangeMonitor.h"
#include "packet/ProtocolStage.h"
#include "settings/SettingKeys.h"

namespace {

// A scratch working directory with empty rule files, an empty catalogue and its own settings file.
class Workspace {
public:
    Workspace()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "halvern-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_dir = pattern;
        m_previous = std::filesystem::current_path();
        std::filesystem::create_directories(m_dir / "Resource/Filter");
        for (const char* file : {"protocol.txt", "src_ip.txt", "src_port.txt", "dest_ip.txt", "dest_port.txt", "text.txt"})
            std::ofstream(m_dir / "Resource/Filter" / file, std::ios::binary)
                << "// Filter Rules\r\n// Halvern - IPv4 packet monitor\r\n// Check\r\n\r\n\r\n";
        std::ofstream(m_dir / "Resource/ProtocolFile.txt", std::ios::binary) << "";
        ::setenv("HALVERN_SETTINGS", (m_dir / "settings.ini").c_str(), 1);
        std::filesystem::current_path(m_dir);
        CSettingsStore settings;
        settings.SetBool(SettingKey::kAutoDNSResolve, false);
        settings.SetBool(SettingKey::kUseDNSFile, true);
        settings.SetBool(SettingKey::kTempFile, false);
        settings.SetBool(SettingKey::kUseWindowsProtocol, false);
        settings.SetString(SettingKey::kLogFileName, "Resource/FileLog.txt");
    }
    ~Workspace()
    {
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_previous;
};

// A 60-byte TCP datagram from 192.168.0.5:1234 to 10.0.0.1:80 in a zeroed receive buffer.
std::string TcpBuffer()
{
    std::string buffer(kReceiveBufferSize, '\0');
    const unsigned char header[] = {0x45, 0x00, 0x00, 0x3c, 0x12, 0x34, 0x40, 0x00, 0x40, 0x06, 0x00, 0x00,
                                    0xc0, 0xa8, 0x00, 0x05, 0x0a, 0x00, 0x00, 0x01, 0x04, 0xd2, 0x00, 0x50,
                                    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x50, 0x18, 0x20, 0x00};
    for (std::size_t i = 0; i < sizeof header; ++i)
        buffer[i] = static_cast<char>(header[i]);
    return buffer;
}

void Run(benchmark::State& state, ProtocolStage* stage)
{
    std::string buffer = TcpBuffer();
    const Datagram datagram(buffer.data(), 60);
    CPacket packet(stage);
    std::timespec when{};
    ::clock_gettime(CLOCK_REALTIME, &when);
    for (auto _ : state) {
        // The receive thread opens one change batch per datagram.
        FileChangeMonitor::Batch batch(FileChangeMonitor::Shared());
        packet.Process(datagram, false, when);
        benchmark::DoNotOptimize(packet.IsAccepted());
        ++when.tv_nsec;
    }
    if (!packet.IsAccepted())
        state.SkipWithError("datagram was rejected");
}

void BM_ProcessTcpDefaultStage(benchmark::State& state)
{
    Workspace workspace;
    std::unique_ptr<ProtocolStage> stage = MakeDefaultProtocolStage();
    Run(state, stage.get());
}
BENCHMARK(BM_ProcessTcpDefaultStage);

void BM_ProcessTcpNoStage(benchmark::State& state)
{
    Workspace workspace;
    Run(state, nullptr);
}
BENCHMARK(BM_ProcessTcpNoStage);

}  // namespace
