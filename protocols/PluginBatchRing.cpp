// PluginBatchRing: memfd_create, mmap and the read-only reopen of the requests ring.
#include "protocols/PluginBatchRing.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <string>

namespace {

// A zero-filled memory file of size bytes mapped writable here; its descriptor in fd.
char* MapNew(const char* name, std::size_t size, int& fd)
{
    fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void* memory = MAP_FAILED;
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0)
        memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        ::close(fd);
        fd = -1;
        return nullptr;
    }
    return static_cast<char*>(memory);
}

}  // namespace

PluginBatchRing::~PluginBatchRing()
{
    DropAnswers();
    if (m_requests != nullptr)
        ::munmap(m_requests, kRingRequestsBytes);
    if (m_requestsFd >= 0)
        ::close(m_requestsFd);
    if (m_requestsReadOnly >= 0)
        ::close(m_requestsReadOnly);
}

void PluginBatchRing::DropAnswers()
{
    if (m_answers != nullptr)
        ::munmap(m_answers, kRingAnswersBytes);
    if (m_answersFd >= 0)
        ::close(m_answersFd);
    m_answers = nullptr;
    m_answersFd = -1;
}

bool PluginBatchRing::OpenRequests()
{
    if (m_requests == nullptr) {
        m_requests = MapNew("halvern-requests", kRingRequestsBytes, m_requestsFd);
        if (m_requests == nullptr)
            return false;
        new (m_requests) RingRequestControl();
        // A descriptor opened read-only cannot be mapped writable, nor its mapping made writable.
        const std::string self = "/proc/self/fd/" + std::to_string(m_requestsFd);
        m_requestsReadOnly = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_requestsReadOnly < 0) {
            ::munmap(m_requests, kRingRequestsBytes);
            ::close(m_requestsFd);
            m_requests = nullptr;
            m_requestsFd = -1;
            return false;
        }
    }
    return true;
}

bool PluginBatchRing::PrepareRunner(std::uint32_t sequence)
{
    if (!OpenRequests())
        return false;
    // Whatever a runner that failed left in its answers ring goes with it.
    DropAnswers();
    m_answers = MapNew("halvern-answers", kRingAnswersBytes, m_answersFd);
    if (m_answers == nullptr)
        return false;
    auto* control = new (m_answers) RingAnswerControl();
    control->taken.store(sequence);
    control->answered.store(sequence);
    Requests().submitted.store(sequence);
    return true;
}
