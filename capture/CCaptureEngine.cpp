// The capture engine: opens the live socket or the replay file and runs the receive thread over it.
#include "capture/CCaptureEngine.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "packet/CPacket.h"
#include "platform/CaptureFileWriter.h"
#include "platform/CaptureHelperClient.h"
#include "platform/CaptureRequest.h"
#include "platform/CaptureSocket.h"
#include "platform/LocalAddresses.h"
#include "platform/FileChangeMonitor.h"
#include "platform/CaptureSource.h"
#include "platform/FileCaptureSource.h"
#include "platform/LiveCaptureSource.h"
#include "packet/ProtocolStage.h"
#include "capture/CaptureEnding.h"
#include "capture/DatagramAtHand.h"
#include "capture/PluginWaitLine.h"
#include "capture/ReadAheadSource.h"
#include "capture/RowOutput.h"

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
        // Always through the capture helper: it keeps the packet socket and forwards the datagrams,
        // so this process never holds a socket that could send or see other protocols.
        const CaptureRequestResult resolved =
            ResolveCaptureRequest(LocalIPv4Addresses(), interfaceIndex, receiveMode, socketProtocol);
        if (!resolved.request) {
            m_lastError = resolved.error;
            return 0;
        }
        const std::string helper =
            m_environment.captureHelper.empty() ? CaptureHelperPath() : m_environment.captureHelper;
        CaptureHelperStart started = StartCaptureHelper(helper, *resolved.request);
        if (!started.source) {
            m_lastError = started.error;
            return 0;
        }
        source = std::move(started.source);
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
    if (m_source) {
        m_droppedAtStop = m_source->Dropped();
        m_skippedAtStop = m_source->Skipped();
    }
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

std::uint64_t CCaptureEngine::Skipped() const
{
    return m_source ? m_source->Skipped() : m_skippedAtStop;
}

void CCaptureEngine::ReceiveThread()
{
    std::unique_ptr<ProtocolStage> stage = m_environment.makeStage ? m_environment.makeStage() : nullptr;
    CPacket packet(stage.get(), m_environment.resolver, m_environment.names.get());
    if (m_environment.noNameResolution)
        packet.TurnNamesOff();
    // Log records are written in batches; a batch goes out before the thread waits for traffic.
    packet.SetLogGathering(true);
    PluginWaitLine line(stage ? stage->Pipeline() : nullptr);
    RowOutput rows(m_sink, m_environment.packetStore, m_failedTempWrites);
    CaptureEnding ending;
    ReceiveBuffer buffer(kReceiveBufferSize);
    FileChangeMonitor& monitor = FileChangeMonitor::Shared();
    bool unflushed = false;  // rows or written datagrams since the thread last waited
    std::uint64_t listed = 0;
    for (;;) {
        line.DropFinished();
        if (!m_running.load())
            ending.SourceDone();
        if (ending.Over(line.Empty()))
            break;
        DatagramAtHand at;
        std::optional<FileChangeMonitor::Batch> batch;
        // The oldest waiting datagram is finished first when its result is in, when room is
        // needed, or when nothing else comes soon.
        if (const PluginWaitLine::Due due = line.FrontDue(ending.IsSourceDone(), *m_source);
            due != PluginWaitLine::Due::Not) {
            // Its files were looked at when it was received, and again for every later datagram.
            batch.emplace(monitor, false);
            at = line.Finish(packet, due == PluginWaitLine::Due::Idle);
        } else {
            if ((packet.LogPending() || unflushed) && m_source->WouldWait()) {
                if (!FlushBeforeWaiting(packet, rows, ending))
                    break;
                unflushed = false;
            }
            bool fresh = false;
            if (!ReceiveOne(buffer, at, fresh, ending))
                continue;
            // Files changed on disk before this datagram's bytes were read are read again for it.
            batch.emplace(monitor, fresh);
            if (!line.Process(packet, at))
                continue;  // it waits for its plug-in
        }
        rows.Count(at.datagram.Size());
        packet.FlushLogIfDue();
        m_failedLogWrites.store(packet.FailedLogWrites(), std::memory_order_relaxed);
        if (!packet.IsAccepted())
            continue;
        unflushed = true;
        if (!ListRow(packet, at, rows, ++listed, ending))
            break;
    }
    EndThread(packet, rows, ending);
}

bool CCaptureEngine::ReceiveOne(ReceiveBuffer& buffer, DatagramAtHand& received, bool& fresh, CaptureEnding& ending)
{
    const unsigned char* data = nullptr;
    const ReceiveResult result = m_source->ReceiveInPlace(data, buffer);
    switch (result.status) {
    case ReceiveResult::Status::Datagram:
        break;
    case ReceiveResult::Status::Interrupted:
        ending.SourceDone();
        return false;
    case ReceiveResult::Status::End:
        ending.SourceDone(CaptureEnd{false, "end of capture file"});
        return false;
    case ReceiveResult::Status::Error:
        ending.SourceDone(CaptureEnd{true, result.message.empty() ? "receiving failed" : result.message});
        return false;
    }
    const std::size_t used = std::min<std::size_t>(result.bytes, kReceiveBufferSize);
    m_receivedBytes += used;
    received.datagram = Datagram(data, static_cast<std::uint32_t>(used));
    received.when = result.when;
    // A record cut short keeps its length on the wire, so no field is read past what was captured.
    const auto original = static_cast<std::uint32_t>(std::min<std::size_t>(result.originalBytes, UINT32_MAX));
    received.wireBytes = std::max(original, received.datagram.Size());
    received.logging = m_logging.load();
    fresh = result.fresh;
    return true;
}

bool CCaptureEngine::FlushBeforeWaiting(CPacket& packet, RowOutput& rows, CaptureEnding& ending)
{
    packet.FlushLog();
    rows.Idle();
    CaptureFileWriter* const writer = m_environment.writer.get();
    if (writer != nullptr && !writer->Flush()) {
        ending.EndNow(CaptureEnd{true, writer->Error()});
        return false;
    }
    return true;
}

bool CCaptureEngine::ListRow(CPacket& packet, const DatagramAtHand& accepted, RowOutput& rows, std::uint64_t listed,
                             CaptureEnding& ending)
{
    rows.Fill(packet, accepted);
    if (CaptureFileWriter* const writer = m_environment.writer.get(); writer != nullptr) {
        writer->Write(accepted.datagram.Data(), accepted.datagram.Size(), accepted.when);
        writer->FlushIfDue();
        // A capture file that cannot be written stops the capture at once, saying why.
        if (writer->Failed()) {
            ending.EndNow(CaptureEnd{true, writer->Error()});
            return false;
        }
    }
    rows.Hand(packet, accepted, m_autoScroll.load());
    if (m_environment.rowLimit != 0 && listed >= m_environment.rowLimit) {
        ending.EndNow(CaptureEnd{false, "row limit reached"});
        return false;
    }
    return true;
}

void CCaptureEngine::EndThread(CPacket& packet, RowOutput& rows, CaptureEnding& ending)
{
    packet.FlushLog();
    m_failedLogWrites.store(packet.FailedLogWrites(), std::memory_order_relaxed);
    std::optional<CaptureEnd>& end = ending.End();
    // A last flush that fails is the end's reason, when the capture ended on its own.
    if (CaptureFileWriter* const writer = m_environment.writer.get();
        writer != nullptr && !writer->Flush() && end && !end->failed)
        end = CaptureEnd{true, writer->Error()};
    // Every row handed on is listed before the end is told.
    rows.Finish();
    m_sink.Idle();
    // Whoever learns of the end can start again at once: the thread no longer counts as running.
    m_threadActive = false;
    if (end)
        m_sink.CaptureEnded(*end);
}
