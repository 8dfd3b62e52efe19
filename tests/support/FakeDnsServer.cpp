// FakeDnsServer: one UDP socket and one thread; queries are parsed just enough to answer PTR questions.
#include "tests/support/FakeDnsServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>

namespace {

// The question's name as dotted labels and the offset just past its type and class, or nothing.
struct Question {
    std::string name;
    std::size_t end = 0;
    std::uint16_t type = 0;
};

std::optional<Question> ParseQuestion(const std::vector<unsigned char>& query)
{
    if (query.size() < 12 || ((query[4] << 8) | query[5]) != 1)
        return std::nullopt;
    Question question;
    std::size_t at = 12;
    while (at < query.size() && query[at] != 0) {
        const std::size_t length = query[at];
        if (length > 63 || at + 1 + length > query.size())
            return std::nullopt;
        if (!question.name.empty())
            question.name += '.';
        question.name.append(reinterpret_cast<const char*>(&query[at + 1]), length);
        at += 1 + length;
    }
    if (at + 5 > query.size())
        return std::nullopt;
    question.type = static_cast<std::uint16_t>((query[at + 1] << 8) | query[at + 2]);
    question.end = at + 5;
    return question;
}

// "4.3.2.1.in-addr.arpa" -> "1.2.3.4"; empty for any other name.
std::string DottedOf(const std::string& reverseName)
{
    const std::string suffix = ".in-addr.arpa";
    if (reverseName.size() <= suffix.size() || reverseName.compare(reverseName.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    std::vector<std::string> parts;
    std::stringstream in(reverseName.substr(0, reverseName.size() - suffix.size()));
    for (std::string part; std::getline(in, part, '.');)
        parts.push_back(part);
    if (parts.size() != 4)
        return {};
    return parts[3] + "." + parts[2] + "." + parts[1] + "." + parts[0];
}

void AppendName(std::vector<unsigned char>& out, const std::string& name)
{
    std::stringstream in(name);
    for (std::string label; std::getline(in, label, '.');) {
        out.push_back(static_cast<unsigned char>(label.size()));
        out.insert(out.end(), label.begin(), label.end());
    }
    out.push_back(0);
}

}  // namespace

FakeDnsServer::FakeDnsServer()
{
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_stopFd = ::eventfd(0, EFD_CLOEXEC);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_fd < 0 || m_stopFd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
    // Room for a burst of hundreds of questions while this thread is slow (sanitizers, a busy
    // machine): a default-sized buffer drops them past about 256, and c-ares would ask again only
    // after its timeout. Beyond the system's limit only with the privilege to force it.
    const int bufferBytes = 8 << 20;
    if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &bufferBytes, sizeof bufferBytes) != 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    m_thread = std::thread([this] { Serve(); });
}

FakeDnsServer::~FakeDnsServer()
{
    if (m_thread.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stopFd, &one, sizeof one);
        m_thread.join();
    }
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_stopFd >= 0)
        ::close(m_stopFd);
}

std::string FakeDnsServer::Servers() const
{
    return "127.0.0.1:" + std::to_string(m_port);
}

void FakeDnsServer::AddName(const std::string& dotted, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_names[dotted] = name;
}

void FakeDnsServer::Open()
{
    std::vector<Held> held;
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        held.swap(m_held);
    }
    // Paced, as answers from a real server come: a burst of hundreds at once would overrun the
    // asking socket's default buffer, and those answers would come only after c-ares asks again.
    for (const Held& query : held) {
        Answer(query);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void FakeDnsServer::Silent()
{
    std::lock_guard lock(m_mutex);
    m_silent = true;
}

std::vector<std::string> FakeDnsServer::Asked()
{
    std::lock_guard lock(m_mutex);
    return m_asked;
}

bool FakeDnsServer::WaitForQuestions(std::size_t count)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_asked.size() >= count; });
}

void FakeDnsServer::Serve()
{
    for (;;) {
        pollfd watched[2] = {{m_fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0)
            continue;
        if (watched[1].revents != 0)
            return;
        Held held;
        held.query.resize(1500);
        socklen_t length = sizeof held.from;
        const ssize_t got = ::recvfrom(m_fd, held.query.data(), held.query.size(), 0,
                                       reinterpret_cast<sockaddr*>(&held.from), &length);
        if (got <= 0)
            continue;
        held.query.resize(static_cast<std::size_t>(got));
        const std::optional<Question> question = ParseQuestion(held.query);
        if (!question)
            continue;
        bool answerNow = false;
        {
            std::lock_guard lock(m_mutex);
            m_asked.push_back(DottedOf(question->name));
            m_changed.notify_all();
            if (m_silent)
                continue;
            answerNow = m_open;
            if (!answerNow)
                m_held.push_back(held);
        }
        if (answerNow)
            Answer(held);
    }
}

void FakeDnsServer::Answer(const Held& held)
{
    const std::optional<Question> question = ParseQuestion(held.query);
    std::string name;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_names.find(DottedOf(question->name)); it != m_names.end() && question->type == 12)
            name = it->second;
    }
    std::vector<unsigned char> reply(held.query.begin(), held.query.begin() + static_cast<long>(question->end));
    reply[2] = static_cast<unsigned char>(0x80 | (held.query[2] & 0x01));  // a response; RD copied
    reply[3] = static_cast<unsigned char>(name.empty() ? 0x83 : 0x80);     // RA; NXDOMAIN without a name
    reply[6] = 0;
    reply[7] = name.empty() ? 0 : 1;  // answers
    for (std::size_t i = 8; i < 12; ++i)
        reply[i] = 0;  // no authority or additional records
    if (!name.empty()) {
        std::vector<unsigned char> target;
        AppendName(target, name);
        const unsigned char record[] = {0xC0, 0x0C, 0, 12, 0, 1, 0, 0, 0, 60};  // the question's name, PTR, IN, TTL 60
        reply.insert(reply.end(), std::begin(record), std::end(record));
        reply.push_back(static_cast<unsigned char>(target.size() >> 8));
        reply.push_back(static_cast<unsigned char>(target.size() & 0xFF));
        reply.insert(reply.end(), target.begin(), target.end());
    }
    ::sendto(m_fd, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&held.from), sizeof held.from);
}
