// PluginRunner: the ring loop of the plug-in runner process.
#include "protocols/runner/PluginRunner.h"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "protocols/RingFutex.h"

namespace {

// The ring behind fd, mapped with protection when the file has the size both sides agree on.
void* MapRing(int fd, std::size_t size, int protection)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) != size)
        return nullptr;
    void* memory = ::mmap(nullptr, size, protection, MAP_SHARED, fd, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

}  // namespace

PluginRunner::PluginRunner(int socket, int requestsFd, int answersFd) : m_socket(socket)
{
    void* requests = MapRing(requestsFd, kRingRequestsBytes, PROT_READ);
    void* answers = MapRing(answersFd, kRingAnswersBytes, PROT_READ | PROT_WRITE);
    if (requests != nullptr && answers != nullptr) {
        m_requests = static_cast<const char*>(requests);
        m_answers = static_cast<char*>(answers);
    } else {
        if (requests != nullptr)
            ::munmap(requests, kRingRequestsBytes);
        if (answers != nullptr)
            ::munmap(answers, kRingAnswersBytes);
    }
    // Plug-ins see no descriptor of the rings; the mappings stay.
    ::close(requestsFd);
    ::close(answersFd);
}

PluginRunner::~PluginRunner()
{
    if (m_requests != nullptr) {
        ::munmap(const_cast<char*>(m_requests), kRingRequestsBytes);
        ::munmap(m_answers, kRingAnswersBytes);
    }
}

bool PluginRunner::WriteReady()
{
    RunnerReadyMessage ready;
    ready.magic = kRunnerReadyMagic;
    const auto* bytes = reinterpret_cast<const char*>(&ready);
    std::size_t done = 0;
    while (done < sizeof ready) {
        const ssize_t written = ::send(m_socket, bytes + done, sizeof ready - done, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

std::uint32_t PluginRunner::WaitForSlots(std::uint32_t next)
{
    auto& submitted = reinterpret_cast<const RingRequestControl*>(m_requests)->submitted;
    auto& control = *reinterpret_cast<RingAnswerControl*>(m_answers);
    // Under traffic the next batch often follows closely: look for it a few rounds before sleeping.
    std::uint32_t rounds = 0;
    for (;;) {
        const std::uint32_t end = submitted.load(std::memory_order_acquire);
        if (end != next)
            return end;
        if (rounds < kRunnerSpinRounds) {
            ++rounds;
            RingSpinPause();
            continue;
        }
        const std::uint32_t wake = control.wake.load();
        control.runnerWaiting.store(1);
        if (submitted.load() == next)
            RingFutexWait(control.wake, wake, nullptr);
        control.runnerWaiting.store(0);
    }
}

RunnerStatus PluginRunner::Call(const RingRequest& request, const char* buffer, std::string& summary,
                                std::string& detail)
{
    WSABUF datagram;
    datagram.len = std::min(request.datagramLength, kReceiveBufferSize);
    datagram.buf = const_cast<char*>(buffer);  // the descriptor's type; the pages are read-only
    m_path.assign(request.path, std::min(request.pathLength, kRingMaxPath));
    const int protocol = datagram.len > 9 ? static_cast<unsigned char>(buffer[9]) : 0;
    ParserFunction parser = nullptr;
    switch (m_libraries.ParserFor(protocol, m_path, parser)) {
    case PluginLibraries::Lookup::NoLibrary:
        // A file that is there but closed to this process (under root the runner is nobody) is
        // not the same as a missing one: the program says so.
        if (m_path.find('/') != std::string::npos && ::access(m_path.c_str(), R_OK) != 0 && errno == EACCES)
            return RunnerStatus::Unreadable;
        return RunnerStatus::NoLibrary;
    case PluginLibraries::Lookup::NoParser:
        return RunnerStatus::NoParser;
    case PluginLibraries::Lookup::Found:
        break;
    }
    RunnerStatus status = RunnerStatus::Ok;
    try {
        ParserResult result = parser(&datagram);
        summary = std::move(result.summary);
        detail = std::move(result.detail);
    } catch (...) {
        status = RunnerStatus::Exception;
    }
    m_libraries.CallDone(m_path);
    if (status == RunnerStatus::Ok && summary.size() + detail.size() > kRingMaxText)
        status = RunnerStatus::Exception;
    return status;
}

void PluginRunner::Answer(std::uint32_t sequence)
{
    auto& control = *reinterpret_cast<RingAnswerControl*>(m_answers);
    const std::uint32_t slot = sequence % kRingSlots;
    const auto& request = *reinterpret_cast<const RingRequest*>(m_requests + RingRequestOffset(slot));
    auto& answer = *reinterpret_cast<RingAnswer*>(m_answers + RingAnswerOffset(slot));
    if (request.call != 0) {
        control.taken.store(sequence + 1, std::memory_order_release);
        std::string summary;
        std::string detail;
        RunnerStatus status = RunnerStatus::Exception;
        try {
            status = Call(request, m_requests + RingDatagramOffset(slot),
                          summary, detail);
        } catch (const std::bad_alloc&) {
            status = RunnerStatus::Exception;
        }
        const bool withTexts = status == RunnerStatus::Ok;
        answer.status = static_cast<std::uint32_t>(status);
        answer.summaryLength = withTexts ? static_cast<std::uint32_t>(summary.size()) : 0;
        answer.detailLength = withTexts ? static_cast<std::uint32_t>(detail.size()) : 0;
        if (withTexts) {
            std::memcpy(answer.texts, summary.data(), summary.size());
            std::memcpy(answer.texts + summary.size(), detail.data(), detail.size());
        }
    }
    // A release store, not a full barrier per answer: the program polls this word, and Serve
    // orders the answers with hostWaiting once per batch.
    control.answered.store(sequence + 1, std::memory_order_release);
    if (control.hostWaiting.load(std::memory_order_relaxed) != 0)
        WakeProgram(sequence + 1);
}

void PluginRunner::WakeProgram(std::uint32_t answered)
{
    auto& control = *reinterpret_cast<RingAnswerControl*>(m_answers);
    if (control.hostWaiting.load() == 0)
        return;
    // Not yet the answer the program waits for, and more published slots follow: it is woken later.
    const auto& submitted = reinterpret_cast<const RingRequestControl*>(m_requests)->submitted;
    if (static_cast<std::int32_t>(answered - control.hostWakeAt.load()) < 0 && answered != submitted.load())
        return;
    if (control.hostWaiting.exchange(0) == 0)
        return;
    const char byte = 1;
    while (::send(m_socket, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno == EINTR) {
    }
}

int PluginRunner::Serve()
{
    // Without its rings the runner cannot serve; it says nothing, and the program calls plug-ins itself.
    if (m_requests == nullptr || !WriteReady())
        return 1;
    auto& control = *reinterpret_cast<RingAnswerControl*>(m_answers);
    std::uint32_t next = control.answered.load();
    for (;;) {
        const std::uint32_t end = WaitForSlots(next);
        // Every datagram of this batch was received before it was published.
        m_libraries.NewBatch();
        // At most one ring's worth: anything more would be the program's mistake.
        const std::uint32_t count = std::min(end - next, kRingSlots);
        for (std::uint32_t i = 0; i < count; ++i)
            Answer(next + i);
        next += count;
        // Ordered with the program's hostWaiting (it sets it, then looks at answered): either it
        // sees the batch's answers or this sees that it waits.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        WakeProgram(next);
    }
}
