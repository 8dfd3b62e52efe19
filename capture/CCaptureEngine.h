// The capture engine: opens the capture source and runs the receive thread that turns datagrams into rows.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "RowSink.h"

class CaptureSource;
class ProtocolStage;
class TempFolder;
class Resolver;

// What the engine needs from the program around it; nothing here is owned by the engine.
struct CaptureEnvironment {
    TempFolder* tempFolder = nullptr;  // the temporary packet store; null stores nothing
    Resolver* resolver = nullptr;      // null: the system resolver
    std::string replayFile;            // non-empty: datagrams come from this capture file
    // Makes the protocol steps for the receive thread's packet record; null: none.
    std::function<std::unique_ptr<ProtocolStage>()> makeStage;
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
    std::uint64_t Dropped() const;

    std::atomic<bool> m_autoScroll{true};
    std::atomic<bool> m_logging{true};
    std::atomic<bool> m_running{false};

private:
    void ReceiveThread();

    RowSink& m_sink;
    CaptureEnvironment m_environment;
    std::unique_ptr<CaptureSource> m_source;
    std::thread m_thread;
    std::atomic<bool> m_threadActive{false};
    std::atomic<std::uint64_t> m_receivedBytes{0};
    std::string m_lastError;
};
