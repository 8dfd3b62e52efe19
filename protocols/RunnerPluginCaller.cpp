// RunnerPluginCaller: the catalogue lookup and the ring here, the Parser calls in the runner, and what its failures mean for each datagram.
#include "protocols/RunnerPluginCaller.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "packet/CPacket.h"
#include "parser_api/DatagramBytes.h"
#include "platform/Privileges.h"
#include "protocols/RingFutex.h"

PluginRunnerFallback PluginRunnerFallback::ForThisProcess(std::function<void(const std::string& text)> notice)
{
    return PluginRunnerFallback{!HasElevatedRights(), std::move(notice)};
}

RunnerPluginCaller::RunnerPluginCaller(std::string runnerPath, CProtocolCatalog catalog,
                                       std::chrono::milliseconds deadline, std::chrono::milliseconds retryInterval,
                                       PluginRunnerFallback fallback)
    : m_catalog(std::move(catalog)), m_deadline(deadline), m_retryInterval(retryInterval),
      m_fallback(std::move(fallback)), m_ringReady(m_ring.OpenRequests()), m_runner(std::move(runnerPath))
{
}

// The runner is killed and reaped (by m_runner) before the ring it reads is unmapped.
RunnerPluginCaller::~RunnerPluginCaller()
{
    m_runner.Stop();
}

PluginPipeline* RunnerPluginCaller::Pipeline()
{
    return m_ringReady ? this : nullptr;
}

bool RunnerPluginCaller::EnsureRunner()
{
    if (m_runner.Pid() > 0)
        return true;
    // A runner that failed to start fails the same way next time: starting it for every
    // datagram would only cost a process each.
    const Clock::time_point now = Clock::now();
    if (m_retryAt && now < *m_retryAt)
        return false;
    if (!m_ring.PrepareRunner(m_published)) {
        m_retryAt = now + m_retryInterval;
        TellNoRunner("could not be given its shared memory");
        return false;
    }
    if (!m_runner.Start(m_deadline, m_ring.RequestsReadOnlyFd(), m_ring.AnswersFd())) {
        m_retryAt = now + m_retryInterval;
        TellNoRunner(m_runner.Failure());
        return false;
    }
    m_retryAt.reset();
    m_inProcess.reset();
    return true;
}

WSABUF RunnerPluginCaller::SlotDatagram(std::uint32_t sequence) const
{
    WSABUF datagram;
    datagram.len = m_slots[sequence % kRingSlots].length;
    datagram.buf = m_ring.Datagram(sequence);
    return datagram;
}

PluginPipeline::Added RunnerPluginCaller::Add(Datagram datagram)
{
    // The plug-in files' verdicts are renewed on a clock read once per batch, not per datagram.
    if (Size() == 0 || m_added - m_clockSequence >= kBatch) {
        m_clock = Clock::now();
        m_clockSequence = m_added;
    }
    const std::string_view dllText = m_catalog.GetDllView(DatagramProtocol(datagram), m_clock);
    if (dllText.empty() && Size() == 0)
        return Added::NotNeeded;
    const std::uint32_t sequence = m_added;
    Slot& slot = m_slots[sequence % kRingSlots];
    // A text longer than any path cannot be loaded: the built-in texts stand, as for a missing file.
    slot.call = !dllText.empty() && dllText.size() <= kRingMaxPath;
    slot.resent = false;
    slot.result = PluginResult();
    const std::uint32_t length = std::min(datagram.Size(), kReceiveBufferSize);
    char* buffer = m_ring.Datagram(sequence);
    // The buffer stays zero beyond each datagram: only what the slot's last one used is cleared.
    if (slot.used > length)
        std::memset(buffer + length, 0, slot.used - length);
    std::memcpy(buffer, datagram.Data(), length);
    slot.used = length;
    slot.length = length;
    RingRequest& request = m_ring.Request(sequence);
    request.call = slot.call ? 1 : 0;
    request.datagramLength = length;
    request.pathLength = slot.call ? static_cast<std::uint32_t>(dllText.size()) : 0;
    if (slot.call)
        std::memcpy(request.path, dllText.data(), dllText.size());
    ++m_added;
    if (m_added - m_published >= kBatch)
        Publish();
    return Added::Added;
}

void RunnerPluginCaller::Publish()
{
    if (m_published == m_added)
        return;
    if (!EnsureRunner()) {
        if (m_fallback.inProcess)
            CallInProcess();
        else
            FailUnrun();
        return;
    }
    if (m_collected == m_published) {
        m_progressAt = Clock::now();  // the runner had nothing to do: its time starts now
        m_progressUnstamped = false;
    }
    m_published = m_added;
    m_ring.Requests().submitted.store(m_published);
    RingAnswerControl& answers = m_ring.Answers();
    if (answers.runnerWaiting.load() != 0) {
        answers.wake.fetch_add(1);
        RingFutexWake(answers.wake);
    }
}

void RunnerPluginCaller::CallInProcess()
{
    // Nothing is with a runner now (a failed one has given its slots back).
    if (!m_inProcess)
        m_inProcess = std::make_unique<InProcessPluginCaller>(m_catalog);
    for (std::uint32_t sequence = m_published; sequence != m_added; ++sequence) {
        Slot& slot = m_slots[sequence % kRingSlots];
        if (!slot.call)
            continue;
        const RingRequest& request = m_ring.Request(sequence);
        const WSABUF datagram = SlotDatagram(sequence);
        slot.result = m_inProcess->Call(DatagramProtocol(datagram), std::string(request.path, request.pathLength), datagram);
    }
    m_published = m_added;
    m_collected = m_added;
}

void RunnerPluginCaller::FailUnrun()
{
    for (std::uint32_t sequence = m_published; sequence != m_added; ++sequence) {
        Slot& slot = m_slots[sequence % kRingSlots];
        if (slot.call)
            slot.result.kind = PluginResult::Kind::Failed;
    }
    m_published = m_added;
    m_collected = m_added;
}

void RunnerPluginCaller::TellNoRunner(const std::string& why)
{
    if (m_toldNoRunner)
        return;
    m_toldNoRunner = true;
    if (m_fallback.inProcess)
        Tell("the plug-in runner " + why + ": plug-ins run inside the program, where one that crashes ends it");
    else
        Tell("the plug-in runner " + why +
             ": plug-ins are not run, as inside the program they would get its root rights or capabilities");
}

void RunnerPluginCaller::Tell(const std::string& text)
{
    if (m_fallback.notice)
        m_fallback.notice(text);
    else
        std::fprintf(stderr, "halvern: %s\n", text.c_str());
}

bool RunnerPluginCaller::Collect()
{
    if (m_collected == m_published)
        return false;
    const RingAnswerControl& answers = m_ring.Answers();
    // Ordered with hostWaiting (see WaitForFront), so an answer is either seen here or wakes the wait.
    const std::uint32_t answered = answers.answered.load();
    const auto ahead = static_cast<std::int32_t>(answered - m_collected);
    if (ahead <= 0)
        return false;
    if (static_cast<std::uint32_t>(ahead) > m_published - m_collected) {
        // Answers for datagrams it was never given: the runner cannot be trusted any more.
        RunnerFailed(false);
        return true;
    }
    for (std::uint32_t sequence = m_collected; sequence != answered; ++sequence) {
        Slot& slot = m_slots[sequence % kRingSlots];
        if (!slot.call)
            continue;
        const RingAnswer& answer = m_ring.Answer(sequence);
        // Read once: whatever the runner does to the slot meanwhile, no text is read past it.
        const std::uint32_t status = answer.status;
        const std::uint32_t summaryLength = answer.summaryLength;
        const std::uint32_t detailLength = answer.detailLength;
        PluginResult& result = slot.result;
        if (status == static_cast<std::uint32_t>(RunnerStatus::Ok) && summaryLength <= kRingMaxText &&
            detailLength <= kRingMaxText - summaryLength) {
            result.kind = PluginResult::Kind::Texts;
            result.summary.assign(answer.texts, summaryLength);
            result.detail.assign(answer.texts + summaryLength, detailLength);
        } else if (status == static_cast<std::uint32_t>(RunnerStatus::NoLibrary) ||
                   status == static_cast<std::uint32_t>(RunnerStatus::NoParser)) {
            result.kind = PluginResult::Kind::Unchanged;
        } else if (status == static_cast<std::uint32_t>(RunnerStatus::Unreadable)) {
            // The runner cannot tell a missing file behind a closed folder from a closed file.
            const RingRequest& request = m_ring.Request(sequence);
            const std::string path(request.path, request.pathLength);
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0) {
                result.kind = PluginResult::Kind::Unchanged;
            } else {
                result.kind = PluginResult::Kind::Failed;
                if (!m_toldUnreadable) {
                    m_toldUnreadable = true;
                    Tell("the plug-in runner cannot read " + path +
                         " (under root it runs as the user nobody): make the file and its folders readable for all");
                }
            }
        } else {
            result.kind = PluginResult::Kind::Failed;
        }
    }
    m_collected = answered;
    m_progressUnstamped = true;  // CheckDeadline reads the clock for it
    return true;
}

void RunnerPluginCaller::CheckDeadline()
{
    if (m_collected == m_published)
        return;
    const Clock::time_point now = Clock::now();
    if (m_progressUnstamped) {
        m_progressAt = now;
        m_progressUnstamped = false;
    } else if (now - m_progressAt > m_deadline) {
        RunnerFailed(true);
    }
}

void RunnerPluginCaller::RunnerFailed(bool overran)
{
    if (m_collected != m_published) {
        const std::uint32_t taken = m_ring.Answers().taken.load();
        const auto started = static_cast<std::int32_t>(taken - m_collected);
        const bool inCall = started > 0 && static_cast<std::uint32_t>(started) <= m_published - m_collected;
        Slot& slot = m_slots[m_collected % kRingSlots];
        if (overran || inCall || slot.resent) {
            if (slot.call)
                slot.result.kind = PluginResult::Kind::Failed;
            ++m_collected;
        } else {
            slot.resent = true;  // it went away between datagrams: this one gets a fresh runner
        }
    }
    m_runner.Stop();
    m_published = m_collected;  // the rest go to the next runner
}

void RunnerPluginCaller::WaitForFront()
{
    std::uint32_t rounds = 0;
    while (m_collected == m_front) {
        if (m_published == m_collected) {
            Publish();  // also after a failed runner: its datagrams go to a fresh one
            continue;
        }
        if (Collect())
            continue;
        // Whatever waits for a batch to fill goes to the runner too, so it has work while this
        // thread waits.
        if (m_added != m_published) {
            Publish();
            continue;
        }
        // Look again for a moment, then sleep until the runner writes its wake-up byte.
        if (rounds < kRunnerSpinRounds) {
            ++rounds;
            RingSpinPause();
            continue;
        }
        CheckDeadline();
        if (m_published == m_collected)
            continue;
        // Woken once the runner has answered a batch from the front on (or all it was given), so
        // that a thread waiting behind a busy runner is not woken for every answer.
        std::uint32_t wakeAt = m_front + kBatch;
        if (static_cast<std::int32_t>(wakeAt - m_published) > 0)
            wakeAt = m_published;
        RingAnswerControl& answers = m_ring.Answers();
        answers.hostWakeAt.store(wakeAt);
        answers.hostWaiting.store(1);
        if (Collect()) {
            answers.hostWaiting.store(0);
            continue;
        }
        // In steps, so that answers short of wakeAt still count as progress within a step of
        // when they came.
        const PluginRunnerProcess::Wait wait =
            m_runner.WaitForRunner(std::min(m_progressAt + m_deadline, Clock::now() + kWaitStep));
        answers.hostWaiting.store(0);
        if (wait == PluginRunnerProcess::Wait::Gone && !Collect())
            RunnerFailed(false);
    }
}

bool RunnerPluginCaller::FrontReady()
{
    if (Size() == 0)
        return false;
    if (m_collected != m_front)
        return true;
    // After a look that found nothing, the next few calls do not look: each look at the word the
    // runner writes costs both sides a cache miss, and the caller meanwhile receives more.
    if (m_looksSkipped < kSkippedLooks) {
        ++m_looksSkipped;
        return false;
    }
    m_looksSkipped = 0;
    if (!Collect()) {
        // The clock is read for the deadline only every few looks, not at each.
        if (++m_looksSinceClock >= kLooksPerClock) {
            m_looksSinceClock = 0;
            CheckDeadline();
        }
    }
    return m_collected != m_front;
}

void RunnerPluginCaller::Front(PluginResult& result, Datagram& datagram)
{
    WaitForFront();
    result = std::move(m_slots[m_front % kRingSlots].result);
    datagram = SlotDatagram(m_front);
}

void RunnerPluginCaller::Pop()
{
    if (Size() > 0)
        ++m_front;
}

PluginResult::Kind RunnerPluginCaller::RunParserPlugin(CPacket& packet, Datagram datagram)
{
    if (!m_ringReady || Size() != 0) {  // not meant to happen: the caller uses one form at a time
        if (!m_fallback.inProcess) {
            if (!m_ringReady)
                TellNoRunner("could not be given its shared memory");
            if (m_catalog.GetDll(DatagramProtocol(datagram)).empty())
                return PluginResult::Kind::Unchanged;
            PluginResult failed;
            failed.kind = PluginResult::Kind::Failed;
            packet.ApplyPluginResult(std::move(failed));
            return PluginResult::Kind::Failed;
        }
        if (!m_inProcess)
            m_inProcess = std::make_unique<InProcessPluginCaller>(m_catalog);
        return m_inProcess->RunParserPlugin(packet, datagram);
    }
    if (Add(datagram) == Added::NotNeeded)
        return PluginResult::Kind::Unchanged;
    PluginResult result;
    Datagram copy;
    Front(result, copy);
    Pop();
    const PluginResult::Kind kind = result.kind;
    packet.ApplyPluginResult(std::move(result));
    return kind;
}
