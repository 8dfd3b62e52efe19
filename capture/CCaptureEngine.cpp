// The capture engine: opens the live socket or the replay file and runs the receive thread over it.
#include "capture/CCaptureEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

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
#include "packet/PluginPipeline.h"
#include "packet/ProtocolStage.h"
#include "capture/ReadAheadSource.h"
#include "capture/RowLister.h"
#include "capture/TempFolder.h"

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
    CaptureFileWriter* writer = m_environment.writer.get();
    bool unflushed = false;  // rows or written datagrams since the thread last waited
    FileChangeMonitor& monitor = FileChangeMonitor::Shared();
    // Zeroed once; afterwards only the bytes the last datagram used, so it stays zero beyond each one.
    std::vector<unsigned char> buffer(kReceiveBufferSize, 0);
    std::size_t used = 0;
    std::uint64_t counter = 0;  // bytes received since the thread started or the last purge
    std::uint64_t listed = 0;
    std::optional<CaptureEnd> end;
    RowTexts row;  // kept, so that its strings keep their room from one row to the next

    // A replay's read-ahead lends each datagram out of a slot of its own, zero beyond it: no copy.
    auto* const readAhead = dynamic_cast<ReadAheadSource*>(m_source.get());

    // With a pipeline, a datagram whose protocol has a plug-in waits for it while the next ones are
    // received and processed; every datagram after it waits too, so rows stay in arrival order.
    PluginPipeline* pipeline = stage ? stage->Pipeline() : nullptr;
    struct Waiting {
        CPacket::Fields fields;  // what processing set before the plug-in step
        bool logging = false;
        std::timespec when{};    // its capture time, for the capture file written
        std::uint32_t wireBytes = 0;  // its length on the wire, for the statistics
    };
    std::deque<Waiting> waiting;  // in step with the pipeline's datagrams
    bool popFront = false;        // the pipeline's oldest datagram was finished: drop it next
    bool sourceDone = false;      // nothing more is received; the pipeline's datagrams are finished
    // After Stop, datagrams still in the pipeline are finished for at most this long.
    std::optional<std::chrono::steady_clock::time_point> stopBy;

    TempFolder* const folder = m_environment.tempFolder;
    // Once the first row is stored, the store's work and the appending go to a listing thread,
    // every later row with them, so that rows keep their order.
    std::optional<RowLister> lister;
    auto listRow = [this, folder](RowLister::Entry& entry) {
        if (entry.idle) {
            m_sink.Idle();
            return;
        }
        if (!entry.store) {
            m_sink.AppendRow(entry.row, entry.autoScroll, {});
        } else {
            // The file is queued under the row store's lock, so a Clear cannot fall between
            // numbering and queueing.
            m_sink.AppendRow(entry.row, entry.autoScroll, [&](std::uint64_t number) {
                if (!folder->QueueBytes(TempFolder::FileName(number, entry.row.time), entry.bytes,
                                        m_failedTempWrites, entry.holdUpTo, entry.when))
                    m_failedTempWrites->fetch_add(1, std::memory_order_relaxed);
            });
        }
        if (entry.purgeBytes > 0)
            folder->QueuePurge(entry.purgeBytes);
    };
    auto idleSink = [&] {
        if (!lister) {
            m_sink.Idle();
            return;
        }
        RowLister::Entry& entry = lister->Next();
        entry.idle = true;
        lister->Commit();
        // The rows go over now, and the sink's Idle follows them there. The thread does not wait
        // until they are listed: live, a wait here went with far more drops.
        lister->Flush();
    };

    // Log records are written in batches; a batch goes out before the thread waits for traffic.
    packet.SetLogGathering(true);
    for (;;) {
        if (popFront) {
            pipeline->Pop();
            popFront = false;
        }
        if (!sourceDone && !m_running.load())
            sourceDone = true;
        if (sourceDone && !end && !stopBy)
            stopBy = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        const bool pipelineEmpty = pipeline == nullptr || pipeline->Size() == 0;
        if (sourceDone && (pipelineEmpty || (stopBy && std::chrono::steady_clock::now() > *stopBy)))
            break;
        WSABUF datagram;
        std::timespec when{};
        std::uint32_t wireBytes = 0;
        std::optional<FileChangeMonitor::Batch> batch;
        // The pipeline's oldest datagram is finished first when its result is in, when room is
        // needed, or when nothing else is waiting: then the batch goes out as it is, so a
        // datagram alone never waits for a batch to fill.
        bool finishFront = false;
        bool idle = false;
        if (!pipelineEmpty) {
            finishFront = sourceDone || pipeline->Full() || pipeline->FrontReady();
            idle = sourceDone || (!finishFront && m_source->WouldWait());
        }
        if (finishFront || idle) {
            // Its files were looked at when it was received, and again for every later datagram.
            batch.emplace(monitor, false);
            if (idle)
                pipeline->Flush();
            PluginResult result;
            pipeline->Front(result, datagram);
            popFront = true;
            packet.SwapFields(waiting.front().fields);
            const bool logging = waiting.front().logging;
            when = waiting.front().when;
            wireBytes = waiting.front().wireBytes;
            waiting.pop_front();
            packet.FinishProcess(datagram, logging, std::move(result));
        } else {
            if (readAhead == nullptr)
                std::memset(buffer.data(), 0, used);
            used = 0;
            if ((packet.LogPending() || unflushed) && m_source->WouldWait()) {
                packet.FlushLog();
                idleSink();
                if (writer != nullptr && !writer->Flush()) {
                    end = CaptureEnd{true, writer->Error()};
                    break;
                }
                unflushed = false;
            }
            const unsigned char* data = buffer.data();
            const ReceiveResult result = readAhead != nullptr ? readAhead->ReceiveInPlace(data)
                                                              : m_source->Receive(buffer.data(), buffer.size());
            if (result.status == ReceiveResult::Status::Interrupted) {
                sourceDone = true;
                continue;
            }
            if (result.status == ReceiveResult::Status::End) {
                end = CaptureEnd{false, "end of capture file"};
                sourceDone = true;
                continue;
            }
            if (result.status == ReceiveResult::Status::Error) {
                end = CaptureEnd{true, result.message.empty() ? "receiving failed" : result.message};
                sourceDone = true;
                continue;
            }
            used = std::min(result.bytes, buffer.size());
            m_receivedBytes += used;

            datagram.len = static_cast<std::uint32_t>(used);
            // Read only, as everywhere the descriptor goes.
            datagram.buf = reinterpret_cast<char*>(const_cast<unsigned char*>(data));
            // Files changed on disk before this datagram's bytes were read are read again for it.
            batch.emplace(monitor, result.fresh);
            const bool logging = m_logging.load();
            when = result.when;
            // A record cut short keeps its length on the wire, so no field is read past what was captured.
            const auto original = static_cast<std::uint32_t>(std::min<std::size_t>(result.originalBytes, UINT32_MAX));
            wireBytes = std::max(original, datagram.len);
            if (pipeline == nullptr) {
                packet.Process(datagram, logging, result.when, original);
            } else {
                packet.ProcessUntilPlugin(datagram, result.when, original);
                if (pipeline->Add(datagram) == PluginPipeline::Added::Added) {
                    packet.SwapFields(waiting.emplace_back().fields);
                    waiting.back().logging = logging;
                    waiting.back().when = result.when;
                    waiting.back().wireBytes = wireBytes;
                    continue;
                }
                packet.FinishProcess(datagram, logging, PluginResult());
            }
        }
        counter += datagram.len;
        packet.FlushLogIfDue();
        m_failedLogWrites.store(packet.FailedLogWrites(), std::memory_order_relaxed);
        if (!packet.IsAccepted())
            continue;

        const bool store = folder != nullptr && packet.Settings().tempFile;
        if (store && !lister)
            lister.emplace(listRow);
        RowLister::Entry* entry = lister ? &lister->Next() : nullptr;
        RowTexts& texts = entry != nullptr ? entry->row : row;
        texts.time.assign(packet.Time());
        texts.protocol.assign(packet.Protocol());
        texts.source = packet.GetSourceText();
        texts.destination = packet.GetDestinationText();
        texts.other.assign(packet.Other());
        texts.bytes = wireBytes;
        texts.timeNs = static_cast<std::int64_t>(when.tv_sec) * 1'000'000'000 + when.tv_nsec;
        unflushed = true;
        if (writer != nullptr) {
            writer->Write(reinterpret_cast<const unsigned char*>(datagram.buf), datagram.len, when);
            writer->FlushIfDue();
            // A capture file that cannot be written stops the capture at once, saying why.
            if (writer->Failed()) {
                end = CaptureEnd{true, writer->Error()};
                break;
            }
        }
        const bool lastRow = m_environment.rowLimit != 0 && ++listed >= m_environment.rowLimit;
        if (lastRow)
            end = CaptureEnd{false, "row limit reached"};
        if (entry == nullptr) {
            m_sink.AppendRow(row, m_autoScroll.load(), {});
            if (lastRow)
                break;
            continue;
        }
        entry->autoScroll = m_autoScroll.load();
        entry->idle = false;
        entry->store = store;
        entry->when = when;
        entry->purgeBytes = 0;
        if (store) {
            entry->bytes.assign(datagram.buf, datagram.len);
            const std::int64_t cap = TempFolder::CapFromSetting(packet.Settings().tempFileMaxSZ);
            // While a purge may come, the store holds the file in memory, so a file the next purge
            // deletes is never written. Between two purges it holds at most the cap's worth of
            // files plus the newest file the last purge spared and the datagram that sets off the next.
            entry->holdUpTo = cap > 0 ? static_cast<std::uint64_t>(cap) + 2 * kReceiveBufferSize : 0;
            if (cap > 0 && counter >= static_cast<std::uint64_t>(cap)) {
                entry->purgeBytes = counter;
                counter = 0;
            }
        }
        lister->Commit();
        if (lastRow)
            break;
    }
    packet.FlushLog();
    m_failedLogWrites.store(packet.FailedLogWrites(), std::memory_order_relaxed);
    // A last flush that fails is the end's reason, when the capture ended on its own.
    if (writer != nullptr && !writer->Flush() && end && !end->failed)
        end = CaptureEnd{true, writer->Error()};
    // Every row handed on is listed before the end is told.
    lister.reset();
    m_sink.Idle();
    // Whoever learns of the end can start again at once: the thread no longer counts as running.
    m_threadActive = false;
    if (end)
        m_sink.CaptureEnded(*end);
}
