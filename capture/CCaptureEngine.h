// The capture engine: opens the capture source and runs the receive thread that turns datagrams into rows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "capture/RowSink.h"
#include "platform/CaptureSource.h"

class AsyncNameResolver;
class CaptureEnding;
class CaptureFileWriter;
class CPacket;
class RowOutput;
struct DatagramAtHand;
class CaptureSource;
class ProtocolStage;
class RunMessages;
class PacketStore;
class Resolver;

// What the engine needs from the program around it; nothing here is owned by the engine.
struct CaptureEnvironment {
    PacketStore* packetStore = nullptr;  // the temporary packet store; null stores nothing
    Resolver* resolver = nullptr;      // null: the system resolver
    // Looks names up without holding up the capture; shared by every engine of the run. Null: the
    // address columns wait for each lookup.
    std::shared_ptr<AsyncNameResolver> names;
    // The capture helper that opens and keeps the packet socket ("halvern-capture-helper"); empty:
    // the one beside this executable.
    std::string captureHelper;
    // After this many listed rows the receive thread ends (headless --count); 0: no limit. No
    // datagram after the last listed one is processed, logged or stored.
    std::uint64_t rowLimit = 0;
    std::string replayFile;            // non-empty: datagrams come from this capture file ("-": standard input)
    // Every listed datagram is also written here (--write), flushed before the thread waits for
    // traffic, at least once a second and when the thread ends; shared by the run's engines.
    std::shared_ptr<CaptureFileWriter> writer;
    // No name resolution for this run (-n), whatever "AutoDNSResolve" says.
    bool noNameResolution = false;
    // Makes the protocol steps for the receive thread's packet record; null: none.
    std::function<std::unique_ptr<ProtocolStage>()> makeStage;
    // What the run tells its user once (the stage's plug-in notices); shared by the run's engines.
    std::shared_ptr<RunMessages> messages;
};

class CCaptureEngine {
public:
    CCaptureEngine(RowSink& sink, CaptureEnvironment environment);
    virtual ~CCaptureEngine();
    CCaptureEngine(const CCaptureEngine&) = delete;
    CCaptureEngine& operator=(const CCaptureEngine&) = delete;

    // Opens the source and starts the receive thread: 1 when it runs (also when it already ran),
    // 0 on any failure, with LastError() saying why. Not to be called from RowSink::CaptureEnded,
    // which runs on the ending receive thread.
    int Start(int socketProtocol, std::uint32_t receiveMode, int interfaceIndex);
    // Starts the receive thread on a source that is already open (tests, the privileged helper).
    int StartWithSource(std::unique_ptr<CaptureSource> source);
    // Ends capturing: wakes a blocked receive and joins the thread. Harmless when not running.
    void Stop();

    bool IsThreadRunning() const;
    const std::string& LastError() const { return m_lastError; }
    std::uint64_t ReceivedBytes() const { return m_receivedBytes.load(); }
    // Datagrams the kernel dropped; after Stop, the count the stopped source reached.
    std::uint64_t Dropped() const;
    // Datagrams the source skipped because their version is not 4; after Stop, as for Dropped.
    std::uint64_t Skipped() const;
    // A replay's bytes read so far and its file's size (0 for a pipe); both 0 once stopped.
    std::uint64_t SourceBytesRead() const { return m_source ? m_source->BytesRead() : 0; }
    std::uint64_t SourceFileBytes() const { return m_source ? m_source->FileBytes() : 0; }
    // Temporary files and log records that could not be written since the engine was made.
    std::uint64_t FailedTempWrites() const { return m_failedTempWrites->load(); }
    std::uint64_t FailedLogWrites() const { return m_failedLogWrites.load(); }

    std::atomic<bool> m_autoScroll{true};
    std::atomic<bool> m_logging{true};
    std::atomic<bool> m_running{false};

private:
    // The receive thread: finishes datagrams back from their plug-ins, receives and processes the
    // next ones, lists their rows, and ends.
    void ReceiveThread();
    // Receives one datagram into received (lent by the source until the next receive); false when
    // none came, ending then says why. fresh: its bytes came with a new read from the kernel.
    bool ReceiveOne(ReceiveBuffer& buffer, DatagramAtHand& received, bool& fresh, CaptureEnding& ending);
    // Before the thread waits for traffic: the log batch, the rows held back and the capture file
    // go out. False when the capture file cannot be written (the capture ends).
    bool FlushBeforeWaiting(CPacket& packet, RowOutput& rows, CaptureEnding& ending);
    // Writes the accepted datagram to the capture file and lists its row, the listed-th; false when
    // the capture ends with it (a failed write, the row limit).
    bool ListRow(CPacket& packet, const DatagramAtHand& accepted, RowOutput& rows, std::uint64_t listed,
                 CaptureEnding& ending);
    // The last flushes, every row listed, then the end told.
    void EndThread(CPacket& packet, RowOutput& rows, CaptureEnding& ending);

    RowSink& m_sink;
    CaptureEnvironment m_environment;
    std::unique_ptr<CaptureSource> m_source;
    std::thread m_thread;
    std::atomic<bool> m_threadActive{false};
    std::atomic<std::uint64_t> m_receivedBytes{0};
    // Shared with the folder's writer threads, which count the failed writes of this engine's files.
    std::shared_ptr<std::atomic<std::uint64_t>> m_failedTempWrites = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::atomic<std::uint64_t> m_failedLogWrites{0};
    std::string m_lastError;
    std::uint64_t m_droppedAtStop = 0;
    std::uint64_t m_skippedAtStop = 0;
};
