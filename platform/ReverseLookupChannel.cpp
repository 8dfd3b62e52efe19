// ReverseLookupChannel: one c-ares channel, its sockets watched with poll, answers handed to one callback.
#include "platform/ReverseLookupChannel.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// c-ares wants its library set up once per process before the first channel; on Linux this only
// counts users, and it is never undone, so channels made on any thread may rely on it.
int LibraryStatus()
{
    static const int status = ::ares_library_init(ARES_LIB_INIT_ALL);
    return status;
}

}  // namespace

struct ReverseLookupChannel::Question {
    ReverseLookupChannel* channel;
    std::uint32_t address;
};

ReverseLookupChannel::ReverseLookupChannel(const ReverseLookupConfig& config, Done done) : m_done(std::move(done))
{
    if (const int status = LibraryStatus(); status != ARES_SUCCESS) {
        m_error = std::string("c-ares: ") + ::ares_strerror(status);
        return;
    }
    ares_options options{};
    int mask = ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_SOCK_STATE_CB | ARES_OPT_SOCK_RCVBUF;
    // Answers to hundreds of questions may arrive together: the largest buffer the system allows
    // (about twice the default) keeps more of them until the thread reads them; one that is lost
    // anyway is asked again after the timeout.
    options.socket_receive_buffer_size = 1 << 20;
    options.timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(config.timeout.count(), 1));
    options.tries = std::max(config.tries, 1);
    options.sock_state_cb = &ReverseLookupChannel::SocketState;
    options.sock_state_cb_data = this;
    std::string lookups = config.lookups;
    if (!lookups.empty()) {
        mask |= ARES_OPT_LOOKUPS;
        options.lookups = lookups.data();
    }
    std::string resolvConf = config.resolvConf;
    if (!resolvConf.empty()) {
        mask |= ARES_OPT_RESOLVCONF;
        options.resolvconf_path = resolvConf.data();
    }
    ares_channel channel = nullptr;
    if (const int status = ::ares_init_options(&channel, &options, mask); status != ARES_SUCCESS) {
        m_error = std::string("c-ares: ") + ::ares_strerror(status);
        return;
    }
    if (!config.servers.empty()) {
        if (const int status = ::ares_set_servers_ports_csv(channel, config.servers.c_str()); status != ARES_SUCCESS) {
            m_error = "c-ares: servers \"" + config.servers + "\": " + ::ares_strerror(status);
            ::ares_destroy(channel);
            return;
        }
    }
    m_channel = channel;
}

ReverseLookupChannel::~ReverseLookupChannel()
{
    if (m_channel == nullptr)
        return;
    m_silenced = true;
    // Every outstanding question's callback runs here with ARES_EDESTRUCTION and frees its Question.
    ::ares_destroy(m_channel);
}

void ReverseLookupChannel::Ask(std::uint32_t addressNetworkOrder)
{
    if (m_channel == nullptr) {
        m_done(addressNetworkOrder, std::nullopt);
        return;
    }
    ++m_inFlight;
    in_addr address{};
    address.s_addr = addressNetworkOrder;
    ::ares_gethostbyaddr(m_channel, &address, sizeof address, AF_INET, &ReverseLookupChannel::Answered,
                         new Question{this, addressNetworkOrder});
}

void ReverseLookupChannel::Answered(void* arg, int status, int /*timeouts*/, hostent* host)
{
    const Question question = *static_cast<Question*>(arg);
    delete static_cast<Question*>(arg);
    ReverseLookupChannel& self = *question.channel;
    --self.m_inFlight;
    if (self.m_silenced || status == ARES_ECANCELLED || status == ARES_EDESTRUCTION)
        return;
    std::optional<std::string> name;
    if (status == ARES_SUCCESS && host != nullptr && host->h_name != nullptr && host->h_name[0] != '\0')
        name = host->h_name;
    self.m_done(question.address, std::move(name));
}

void ReverseLookupChannel::SocketState(void* data, ares_socket_t fd, int readable, int writable)
{
    auto& sockets = static_cast<ReverseLookupChannel*>(data)->m_sockets;
    if (!readable && !writable) {
        sockets.erase(fd);
        return;
    }
    sockets[fd] = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
}

bool ReverseLookupChannel::Wait(int wakeFd, std::chrono::milliseconds maxWait)
{
    std::vector<pollfd> watched;
    watched.reserve(m_sockets.size() + 1);
    watched.push_back({wakeFd, POLLIN, 0});
    for (const auto& [fd, events] : m_sockets)
        watched.push_back({fd, events, 0});

    int waitMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(maxWait.count(), 0));
    if (m_channel != nullptr && m_inFlight > 0) {
        timeval most{waitMs / 1000, (waitMs % 1000) * 1000};
        timeval next{};
        const timeval* until = ::ares_timeout(m_channel, &most, &next);
        // Rounded up, so a timeout is never processed a little before it is due.
        waitMs = static_cast<int>(until->tv_sec * 1000 + (until->tv_usec + 999) / 1000);
    }
    const int ready = ::poll(watched.data(), watched.size(), waitMs);
    if (ready < 0 && errno != EINTR)
        return false;
    if (m_channel != nullptr) {
        bool any = false;
        for (std::size_t i = 1; i < watched.size() && ready > 0; ++i) {
            const short got = watched[i].revents;
            if (got == 0)
                continue;
            any = true;
            const bool readable = (got & (POLLIN | POLLERR | POLLHUP)) != 0;
            const bool writable = (got & POLLOUT) != 0;
            ::ares_process_fd(m_channel, readable ? watched[i].fd : ARES_SOCKET_BAD,
                              writable ? watched[i].fd : ARES_SOCKET_BAD);
        }
        // Timeouts are handled by every call; this one sees them when no socket was ready.
        if (!any)
            ::ares_process_fd(m_channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
    }
    return ready > 0 && (watched[0].revents & POLLIN) != 0;
}

void ReverseLookupChannel::CancelAll()
{
    if (m_channel == nullptr)
        return;
    m_silenced = true;
    ::ares_cancel(m_channel);
    m_silenced = false;
}
