// The capture engine: opens the live socket or the replay file and runs the receive thread over it.
#include "CCaptureEngine.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "CPacket.h"
#include "CachedSettings.h"
#include "CaptureHelperClient.h"
#include "CaptureSocket.h"
#include "FileChangeMonitor.h"
#include "CaptureSource.h"
#include "FileCaptureSource.h"
#include "LiveCaptureSource.h"
#include "ProtocolStage.h"
#include "ReadAheadSource.h"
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
    // A thread that ended on a receive error left the flag set; a start that fails clears it.
    m_running = false;
    std::unique_ptr<CaptureSource> source;
    if (!m_environment.replayFile.empty()) {
        FileCaptureOpenResult opened = FileCaptureSource::Open(m_environment.replayFile);
        if (!opened.source) {
            m_lastError = opened.error;
            return 0;
        }
        // Records are read ahead on a thread of their own, overlapping the reads with the work.
        source = std::make_unique<ReadAheadSource>(std::move(opened.source));
    } else {
        CaptureOpenResult opened = OpenCaptureSocket(interfaceIndex, receiveMode, socketProtocol);
        // Without the capability this process asks the capture helper, which carries it.
        if (opened.fd < 0 && opened.error == kCapturePermissionError && !m_environment.captureHelper.empty())
            opened = OpenCaptureSocketViaHelper(m_environment.captureHelper, interfaceIndex, receiveMode,
                                                socketProtocol);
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
    // The kernel's count goes with the socket: keep it for the report after the stop.
    if (m_source)
        m_droppedAtStop = m_source->Dropped();
    m_source.reset();
}

bool CCaptureEngine::IsThreadRunning() const
{
    return m_threadActive.load();
}

std::uint64_t CCaptureEngine::Dropped() const
{
    return m_source ? m_source->Dropped() : m_droppedAtStop;
}

void CCaptureEngine::ReceiveThread()
{
    std::unique_ptr<ProtocolStage> stage = m_environment.makeStage ? m_environment.makeStage() : nullptr;
    CPacket packet(stage.get(), m_environment.resolver, m_environment.names.get());
    FileChangeMonitor& monitor = FileChangeMonitor::Shared();
    CachedSettings settings(monitor);
    // Zeroed once; afterwards only the bytes the last datagram used, so it stays zero beyond each one.
    std::vector<unsigned char> buffer(kReceiveBufferSize, 0);
    std::size_t used = 0;
    std::uint64_t counter = 0;  // bytes received since the thread started or the last purge
    std::uint64_t listed = 0;
    std::optional<CaptureEnd> end;
    RowTexts row;  // kept, so that its strings keep their room from one row to the next

    // A replay's read-ahead lends each datagram out of a slot of its own, zero beyond it: no copy.
    auto* const readAhead = dynamic_cast<ReadAheadSource*>(m_source.get());

    // Log records are written in batches; a batch goes out before the thread waits for traffic.
    packet.SetLogGathering(true);
    while (m_running.load()) {
        if (readAhead == nullptr)
            std::memset(buffer.data(), 0, used);
        used = 0;
        if (packet.LogPending() && m_source->WouldWait())
            packet.FlushLog();
        const unsigned char* data = buffer.data();
        const ReceiveResult result =
            readAhead != nullptr ? readAhead->ReceiveInPlace(data) : m_source->Receive(buffer.data(), buffer.size());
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
        // Read only, as everywhere the descriptor goes.
        datagram.buf = reinterpret_cast<char*>(const_cast<unsigned char*>(data));
        // Files changed on disk before this datagram's bytes were read are read again for it.
        FileChangeMonitor::Batch batch(monitor, result.fresh);
        packet.Process(datagram, m_logging.load(), result.when);
        packet.FlushLogIfDue();
        m_failedLogWrites.store(packet.FailedLogWrites(), std::memory_order_relaxed);
        if (!packet.IsAccepted())
            continue;

        row.time.assign(packet.Time());
        row.protocol.assign(packet.Protocol());
        row.source = packet.GetSourceText();
        row.destination = packet.GetDestinationText();
        row.other.assign(packet.Other());
        TempFolder* folder = m_environment.tempFolder;
        const bool store = folder != nullptr && settings.GetBool("TempFile");
        const bool lastRow = m_environment.rowLimit != 0 && ++listed >= m_environment.rowLimit;
        if (lastRow)
            end = CaptureEnd{false, "row limit reached"};
        if (!store) {
            m_sink.AppendRow(row, m_autoScroll.load(), {});
            if (lastRow)
                break;
            continue;
        }
        // The file is queued under the store's lock, so a Clear cannot fall between numbering and
        // queueing; the clear cancels or finishes it before emptying the folder.
        m_sink.AppendRow(row, m_autoScroll.load(), [&](std::uint64_t number) {
            if (!folder->QueueDatagram(TempFolder::FileName(std::to_string(number), row.time), datagram, m_failedTempWrites))
                m_failedTempWrites->fetch_add(1, std::memory_order_relaxed);
        });
        const std::int64_t cap = TempFolder::CapFromSetting(settings.GetString("TempFileMaxSZ"));
        if (cap > 0 && counter >= static_cast<std::uint64_t>(cap)) {
            folder->QueuePurge(counter);
            counter = 0;
        }
        if (lastRow)
            break;
    }
    packet.FlushLog();
    m_failedLogWrites.store(packet.FailedLogWrites(), std::memory_order_relaxed);
    // Whoever learns of the end can start again at once: the thread no longer counts as running.
    m_threadActive = false;
    if (end)
        m_sink.CaptureEnded(*end);
}
