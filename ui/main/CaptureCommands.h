// The capture state behind File > Start and Stop: one engine, the capturing intent, the start retry.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/CaptureSocket.h"
#include "ui/main/CaptureControl.h"

struct CaptureParameters {
    int socketProtocol = 0;
    std::uint32_t receiveMode = kReceiveAll;
    int interfaceIndex = 0;
};

// Keeps exactly one engine and decides when it starts. A capture never runs twice (a start on a
// running engine is not repeated), never starts after Stop (Stop ends the retry), and the retry
// ends as soon as any start succeeds.
class CaptureCommands {
public:
    explicit CaptureCommands(CaptureFactory factory);
    ~CaptureCommands();
    CaptureCommands(const CaptureCommands&) = delete;
    CaptureCommands& operator=(const CaptureCommands&) = delete;

    // Replaces the engine by a fresh one that is not started.
    void CreateEngine();
    // File > Start: sets the capturing intent and restarts.
    void Start();
    // File > Stop: clears the intent, ends the retry and stops the engine.
    void Stop();
    // A fresh engine with the current flags, started when capturing; a failed start begins the retry.
    void Restart();
    // One tick of the start retry; true when the capture now runs (the retry has ended).
    bool RetryTick();
    // File > Exit: ends the retry, clears the intent and stops the engine.
    void Exit();

    // Copies the window's AutoScroll and Logging into the engine (kept for later engines).
    void SetFlags(bool autoScroll, bool logging);

    bool StartEnabled() const { return m_menu != Menu::Started; }
    bool StopEnabled() const { return m_menu != Menu::Stopped; }
    bool Capturing() const { return m_capturing; }
    bool RetryPending() const { return m_retry; }

    CaptureParameters& Parameters() { return m_parameters; }
    CaptureControl* Engine() const { return m_engine.get(); }

private:
    enum class Menu { Initial, Started, Stopped };

    void StopEngine();

    CaptureFactory m_factory;
    std::unique_ptr<CaptureControl> m_engine;
    CaptureParameters m_parameters;
    bool m_capturing = false;
    bool m_retry = false;
    bool m_autoScroll = true;
    bool m_logging = true;
    Menu m_menu = Menu::Initial;
};
