// SCM_RIGHTS transfer of one descriptor plus a short text over a Unix socket.
#include "platform/DescriptorPassing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Both ends rely on this limit: the sender cuts the text to it, and the receiver's buffer adds one
// byte for the status.
constexpr std::size_t kMaxText = 1024;

}  // namespace

// The message is one status byte, 'F' or 'E', then the text, with the descriptor travelling beside
// it as control data. The status byte keeps the payload from being empty, which the receiver would
// take for a closed peer. The caller's fd stays open here.
bool SendDescriptor(int socket, int fd, const std::string& error)
{
    std::string text = error.substr(0, kMaxText);
    char status = fd >= 0 ? 'F' : 'E';
    std::string payload = status + text;
    iovec io{payload.data(), payload.size()};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    // Without a descriptor the control fields stay null, so no SCM_RIGHTS header goes out.
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    }
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that could end
        // the process.
        ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
        if (sent >= 0)
            return static_cast<std::size_t>(sent) == payload.size();
        if (errno != EINTR)
            return false;
    }
}

PassedDescriptor ReceiveDescriptor(int socket)
{
    char payload[kMaxText + 1];
    iovec io{payload, sizeof payload};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        // Close-on-exec is set as the descriptor arrives, leaving no gap in which another thread's
        // exec could inherit it.
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    PassedDescriptor result;
    // Zero means the peer closed; past this check payload[0] and got - 1 are valid.
    if (got <= 0) {
        result.error = "the capture helper ended without an answer";
        return result;
    }
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len == CMSG_LEN(sizeof(int))) {
            std::memcpy(&result.fd, CMSG_DATA(header), sizeof(int));
        }
    }
    if (payload[0] != 'F' && result.fd >= 0) {
        ::close(result.fd);  // a descriptor that came with an error message is not used
        result.fd = -1;
    }
    if (result.fd < 0) {
        // The text has no terminator, so its length comes from got: 'E' plus "no" gives got 3 and
        // a text of 2 bytes.
        result.error.assign(payload + 1, static_cast<std::size_t>(got) - 1);
        if (result.error.empty())
            result.error = "the capture helper sent no descriptor";
    }
    return result;
}
