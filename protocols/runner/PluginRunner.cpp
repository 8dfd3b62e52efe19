// PluginRunner: the request loop of the plug-in runner process.
#include "PluginRunner.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

namespace {

// The buffer is mapped in whole pages; only its first 65,535 bytes are ever described.
constexpr std::size_t kMappedSize = 65536;

}  // namespace

PluginRunner::PluginRunner(int socket)
    : m_socket(socket), m_staging(sizeof(RunnerRequestHeader) + kRunnerMaxPath + kReceiveBufferSize)
{
    // One memory file mapped twice: the runner writes through one view, plug-ins get the other,
    // which is read-only, so a plug-in that writes faults instead of leaving bytes behind.
    const int memory = ::memfd_create("halvern-datagram", MFD_CLOEXEC);
    if (memory < 0)
        return;
    if (::ftruncate(memory, kMappedSize) == 0) {
        void* writable = ::mmap(nullptr, kMappedSize, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
        void* readable = ::mmap(nullptr, kMappedSize, PROT_READ, MAP_SHARED, memory, 0);
        if (writable != MAP_FAILED && readable != MAP_FAILED) {
            m_buffer = static_cast<char*>(writable);
            m_view = static_cast<const char*>(readable);
        } else {
            if (writable != MAP_FAILED)
                ::munmap(writable, kMappedSize);
            if (readable != MAP_FAILED)
                ::munmap(readable, kMappedSize);
        }
    }
    ::close(memory);
}

PluginRunner::~PluginRunner()
{
    if (m_buffer != nullptr) {
        ::munmap(m_buffer, kMappedSize);
        ::munmap(const_cast<char*>(m_view), kMappedSize);
    }
}

bool PluginRunner::ReadRequest(std::uint32_t& length)
{
    // The program sends each request in one piece and waits for its answer, so one read usually
    // brings all of it, and nothing ever follows it.
    RunnerRequestHeader header;
    std::size_t needed = sizeof header;
    std::size_t have = 0;
    // Under traffic the next request follows the last answer closely: look for it for a moment
    // before sleeping in a blocking read.
    const auto spinUntil =
        std::chrono::steady_clock::now() + std::chrono::microseconds(kRunnerSpinMicroseconds);
    while (have < needed) {
        const bool spin = std::chrono::steady_clock::now() < spinUntil;
        const ssize_t got = ::recv(m_socket, m_staging.data() + have, m_staging.size() - have, spin ? MSG_DONTWAIT : 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && spin) {
            ::sched_yield();
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        have += static_cast<std::size_t>(got);
        if (needed == sizeof header && have >= sizeof header) {
            std::memcpy(&header, m_staging.data(), sizeof header);
            if (header.magic != kRunnerRequestMagic || header.pathLength > kRunnerMaxPath ||
                header.datagramLength > kReceiveBufferSize)
                return false;
            needed += std::size_t{header.pathLength} + header.datagramLength;
        }
        if (have > needed)
            return false;
    }
    const char* path = m_staging.data() + sizeof header;
    m_path.assign(path, header.pathLength);
    // Only the previous datagram's bytes are not zero.
    std::memset(m_buffer, 0, m_used);
    m_used = header.datagramLength;
    length = header.datagramLength;
    std::memcpy(m_buffer, path + header.pathLength, length);
    return true;
}

RunnerStatus PluginRunner::Call(std::uint32_t length, std::string& summary, std::string& detail)
{
    WSABUF datagram;
    datagram.len = length;
    datagram.buf = const_cast<char*>(m_view);  // the descriptor's type; the pages are read-only
    const int protocol = length > 9 ? static_cast<unsigned char>(m_buffer[9]) : 0;
    ParserFunction parser = nullptr;
    switch (m_libraries.ParserFor(protocol, m_path, parser)) {
    case PluginLibraries::Lookup::NoLibrary:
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
    if (status == RunnerStatus::Ok && (summary.size() > kRunnerMaxText || detail.size() > kRunnerMaxText))
        status = RunnerStatus::Exception;
    return status;
}

bool PluginRunner::WriteAll(iovec* parts, int count)
{
    while (count > 0) {
        const ssize_t written = ::writev(m_socket, parts, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= parts->iov_len) {
            left -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + left;
            parts->iov_len -= left;
        }
    }
    return true;
}

bool PluginRunner::WriteReady()
{
    RunnerReadyMessage ready;
    ready.magic = kRunnerReadyMagic;
    iovec part{&ready, sizeof ready};
    return WriteAll(&part, 1);
}

bool PluginRunner::WriteResponse(RunnerStatus status, const std::string& summary, const std::string& detail)
{
    const bool withTexts = status == RunnerStatus::Ok;
    RunnerResponseHeader header;
    header.magic = kRunnerResponseMagic;
    header.status = static_cast<std::uint32_t>(status);
    header.summaryLength = withTexts ? static_cast<std::uint32_t>(summary.size()) : 0;
    header.detailLength = withTexts ? static_cast<std::uint32_t>(detail.size()) : 0;
    iovec parts[3] = {{&header, sizeof header},
                      {const_cast<char*>(summary.data()), header.summaryLength},
                      {const_cast<char*>(detail.data()), header.detailLength}};
    return WriteAll(parts, 3);
}

int PluginRunner::Serve()
{
    // Without its buffer the runner cannot serve; it says nothing, and the program calls plug-ins itself.
    if (m_buffer == nullptr || !WriteReady())
        return 1;
    std::uint32_t length = 0;
    while (ReadRequest(length)) {
        std::string summary;
        std::string detail;
        RunnerStatus status = RunnerStatus::Exception;
        try {
            status = Call(length, summary, detail);
        } catch (const std::bad_alloc&) {
            status = RunnerStatus::Exception;
        }
        if (!WriteResponse(status, summary, detail))
            return 1;
    }
    return 0;
}
