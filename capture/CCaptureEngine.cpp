// The capture engine: opens the live socket or the replay file and runs the receive thread over it.
#include "CCaptureEngine.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "CPacket.h"
#include "CSettingsStore.h"
#include "CaptureSocket.h"
#include "CaptureSource.h"
#include "FileCaptureSource.h"
#include "LiveCaptureSource.h"
#include "ProtocolStage.h"
#include "TempFolder.h"

CCaptureEngine::CCaptureEngine(RowSink& sink, CaptureEnvironment environment)
    : m_sink(sink), m_environment(std::move(environment))
{
}

CCaptureEngine::~CCaptureEngine()
{
    Stop();
}

int CCaptureEngine::Start(int socketProtocol, std::uint32_t receiveMode, int interfaceIndex)
{
    if (m_threadActive.load())
        return 1;
    std::unique_ptr<CaptureSource> source;
    if (!m_environment.replayFile.empty()) {
        FileCaptureOpenResult opened = FileCaptureSource::Open(m_environment.replayFile);
        if (!opened.source) {
            m_lastError = opened.error;
            return 0;
        }
        source = std::move(opened.source);
    } else {
        const CaptureOpenResult opened = OpenCaptureSocket(interfaceIndex, receiveMode, socketProtocol);
        if (opened.fd < 0) {
            m_lastError = opened.error;
            return 0;
        }
        auto live = std::make_unique<LiveCaptureSource>(opened.fd);  // owns the descriptor from here on
        if (!live->Valid()) {
            m_lastError = "cannot create the wake-up descriptor of the receive thread";
            return 0;
        }
        source = std::move(live);
    }
    return StartWithSource(std::move(source));
}

int CCaptureEngine::StartWithSource(std::unique_ptr<CaptureSource> source)
{
    if (m_threadActive.load())
        return 1;
    if (!source) {
        m_lastError = "no capture source";
        return 0;
    }
    if (m_thread.joinable() && m_thread.get_id() == std::this_thread::get_id()) {
        m_lastError = "the capture cannot be restarted from its own receive thread";
        return 0;
    }
    // A thread that ended on its own (end of a replay, a receive error) is collected first.
    if (m_thread.joinable())
        m_thread.join();
    m_source = std::move(source);
    m_lastError.clear();
    m_running = true;
    m_threadActive = true;
    try {
        m_thread = std::thread(&CCaptureEngine::ReceiveThread, this);
    } catch (const std::system_error& error) {
        m_threadActive = false;
        m_running = false;
        m_source.reset();
        m_lastError = std::string("cannot start the receive thread: ") + error.what();
        return 0;
    }
    return 1;
}

void CCaptureEngine::Stop()
{
    m_running = false;
    if (m_source)
        m_source->Interrupt();
    if (m_thread.joinable())
        m_thread.join();
    m_source.reset();
}

bool CCaptureEngine::IsThreadRunning() const
{
    return m_threadActive.load();
}

std::uint64_t CCaptureEngine::Dropped() const
{
    return m_source ? m_source->Dropped() : 0;
}

void CCaptureEngine::ReceiveThread()
{
    std::unique_ptr<ProtocolStage> stage = m_environment.makeStage ? m_environment.makeStage() : nullptr;
    CPacket packet(stage.get(), m_environment.resolver);
    // Zeroed once; afterwards only the bytes the last datagram used, so it stays zero beyond each one.
    std::vector<unsigned char> buffer(kReceiveBufferSize, 0);
    std::size_t used = 0;
    std::uint64_t counter = 0;  // bytes received since the thread started or the last purge
    std::optional<CaptureEnd> end;

    while (m_running.load()) {
        std::memset(buffer.data(), 0, used);
        used = 0;
        const ReceiveResult result = m_source->Receive(buffer.data(), buffer.size());
        if (result.status == ReceiveResult::Status::Interrupted)
            break;
        if (result.status == ReceiveResult::Status::End) {
            end = CaptureEnd{false, "end of capture file"};
            break;
        }
        if (result.status == ReceiveResult::Status::Error) {
            end = CaptureEnd{true, result.message.empty() ? "receiving failed" : result.message};
            break;
        }
        used = std::min(result.bytes, buffer.size());
        counter += used;
        m_receivedBytes += used;

        WSABUF datagram;
        datagram.len = static_cast<std::uint32_t>(used);
        datagram.buf = reinterpret_cast<char*>(buffer.data());
        packet.Process(datagram, m_logging.load(), result.when);
        if (!packet.IsAccepted())
            continue;

        RowTexts row{packet.GetTimeText(), packet.GetProtocolText(), packet.GetSourceText(),
                     packet.GetDestinationText(), packet.GetOtherText()};
        TempFolder* folder = m_environment.tempFolder;
        const bool store = folder != nullptr && CSettingsStore().GetBool("TempFile");
        if (!store) {
            m_sink.AppendRow(std::move(row), m_autoScroll.load(), {});
            continue;
        }
        const std::string time = row.time;
        // The file is written under the store's lock, so a Clear cannot fall between numbering and storing.
        m_sink.AppendRow(std::move(row), m_autoScroll.load(), [&](std::uint64_t number) {
            folder->StoreDatagram(TempFolder::FileName(std::to_string(number), time), datagram);
        });
        const std::int64_t cap = TempFolder::CapFromSetting(CSettingsStore().GetString("TempFileMaxSZ"));
        if (cap > 0 && counter >= static_cast<std::uint64_t>(cap)) {
            folder->PurgeTempFolder(counter);
            counter = 0;
        }
    }
    // Whoever learns of the end can start again at once: the thread no longer counts as running.
    m_threadActive = false;
    if (end)
        m_sink.CaptureEnded(*end);
}
