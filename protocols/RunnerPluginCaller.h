// Runs the catalogue's parser plug-ins in the plug-in runner process, in batches, so a plug-in that crashes or hangs costs one datagram, not the program.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "protocols/CProtocolCatalog.h"
#include "protocols/PluginCaller.h"
#include "protocols/PluginBatchRing.h"
#include "protocols/InProcessPluginCaller.h"
#include "packet/PluginPipeline.h"
#include "protocols/PluginRunnerProcess.h"

// What the host does when no runner can be had (it cannot be started, ends before it is ready or
// is slower than the deadline to say so).
struct PluginRunnerFallback {
    // Plug-ins are then called in this process; never while it has root rights or capabilities,
    // which they would share: their datagrams get the error text instead.
    bool inProcess = true;
    // Told once per host why plug-ins do not run in the runner; on the thread that uses the host.
    // Null: standard error.
    std::function<void(const std::string& text)> notice;

    // In process only without rights.
    static PluginRunnerFallback ForThisProcess(std::function<void(const std::string& text)> notice = nullptr);
};

// Datagrams go to the runner through a ring of shared memory: the receive thread copies each one
// into a slot and publishes slots in batches; the runner answers them in order while the thread
// goes on. Every datagram in the pipeline after the first with a plug-in takes a slot, so results
// come out in arrival order. Nothing here runs on a thread of its own.
class RunnerPluginCaller final : public PluginCaller, public PluginPipeline {
public:
    // How long one datagram may take in the runner before it is killed.
    static constexpr std::chrono::milliseconds kDeadline{1000};
    // How long plug-ins stay in this process after the runner could not be started or never
    // said ready, before it is tried again.
    static constexpr std::chrono::milliseconds kRetryInterval{60000};
    // Slots are published to the runner once this many are waiting (or on Flush).
    static constexpr std::uint32_t kBatch = 64;
    // While waiting for the runner, answers are looked for at least this often.
    static constexpr std::chrono::milliseconds kWaitStep{10};
    // FrontReady reads the clock for the deadline once in this many looks that find no answer.
    static constexpr std::uint32_t kLooksPerClock = 32;
    // After FrontReady found no answer, this many calls answer false without looking.
    static constexpr std::uint32_t kSkippedLooks = 7;

    // deadline also bounds how long a starting runner may take to say ready. An empty runnerPath:
    // no runner is installed, as if it could not be started.
    explicit RunnerPluginCaller(std::string runnerPath, CProtocolCatalog catalog = CProtocolCatalog(),
                                std::chrono::milliseconds deadline = kDeadline,
                                std::chrono::milliseconds retryInterval = kRetryInterval,
                                PluginRunnerFallback fallback = PluginRunnerFallback::ForThisProcess());
    ~RunnerPluginCaller() override;

    // As InProcessPluginCaller, and in addition: when a ready runner dies or overruns the deadline, the
    // datagram gets the error text and is accepted, and the next datagram starts a new runner.
    // A protocol without "DLL" text never reaches the runner. When the runner cannot be
    // started or does not say ready, the fallback decides until the retry interval has passed:
    // the plug-in is called in this process, as by InProcessPluginCaller, or the datagram gets the error
    // text. A plug-in file the runner may not read gives the error text and a notice. Only
    // while the pipeline is empty.
    PluginResult::Kind RunParserPlugin(CPacket& packet, Datagram datagram) override;
    // This host as a pipeline; null when its shared memory could not be had.
    PluginPipeline* Pipeline() override;

    // The pipeline. A datagram whose runner dies in its call or overruns the deadline fails;
    // the datagrams after it in the runner go to a fresh one.
    Added Add(Datagram datagram) override;
    std::size_t Size() const override { return m_added - m_front; }
    bool Full() const override { return Size() >= kRingSlots; }
    void Flush() override { Publish(); }
    bool FrontReady() override;
    void Front(PluginResult& result, Datagram& datagram) override;
    void Pop() override;

    // The running runner's process id, 0 while none runs.
    pid_t RunnerPid() const { return m_runner.Pid(); }

private:
    using Clock = std::chrono::steady_clock;
    // What the program keeps of one slot.
    struct Slot {
        bool call = false;    // its protocol names a plug-in
        bool resent = false;  // a runner went away before taking it: the next one that does fails it
        std::uint32_t length = 0;
        std::uint32_t used = 0;  // bytes of the slot's buffer that may not be zero
        PluginResult result;
    };

    // Starts the runner if needed; false when it is unusable or not to be tried again yet.
    bool EnsureRunner();
    // Hands the added slots to the runner, or calls their plug-ins here when it is unusable.
    void Publish();
    void CallInProcess();
    // The added slots that name a plug-in fail without one being called.
    void FailUnrun();
    // No runner could be had: the fallback's notice, once, says why and what happens instead.
    void TellNoRunner(const std::string& why);
    void Tell(const std::string& text);
    // Takes the answers the runner has written (never waits); false when there were none.
    bool Collect();
    // Fails the runner when it has made no progress within the deadline. Answers collected since
    // the last call count as progress now.
    void CheckDeadline();
    // The runner died or overran the deadline: the datagram it was in fails, and the rest are
    // published again to a fresh runner.
    void RunnerFailed(bool overran);
    // Waits until the oldest datagram has its result.
    void WaitForFront();
    WSABUF SlotDatagram(std::uint32_t sequence) const;

    CProtocolCatalog m_catalog;
    std::chrono::milliseconds m_deadline;
    std::chrono::milliseconds m_retryInterval;
    PluginRunnerFallback m_fallback;
    bool m_toldNoRunner = false;
    bool m_toldUnreadable = false;
    PluginBatchRing m_ring;
    bool m_ringReady = false;
    PluginRunnerProcess m_runner;
    std::unique_ptr<InProcessPluginCaller> m_inProcess;  // only while the runner is unusable
    std::optional<Clock::time_point> m_retryAt;  // set while the runner is unusable
    std::array<Slot, kRingSlots> m_slots;
    // Sequence numbers: m_front <= m_collected <= m_published <= m_added <= m_front + kRingSlots.
    std::uint32_t m_front = 0;      // the oldest datagram in the pipeline
    std::uint32_t m_collected = 0;  // datagrams before it have their result
    std::uint32_t m_published = 0;  // datagrams before it have been handed to the runner
    std::uint32_t m_added = 0;      // the next datagram's number
    Clock::time_point m_progressAt;  // the runner's last answer, or when it was given work while idle
    bool m_progressUnstamped = false;  // answers came after m_progressAt: the next clock reading is theirs
    std::uint32_t m_looksSinceClock = 0;
    std::uint32_t m_looksSkipped = kSkippedLooks;
    Clock::time_point m_clock;        // read once per batch of added datagrams
    std::uint32_t m_clockSequence = 0;  // the datagram it was read for
};
