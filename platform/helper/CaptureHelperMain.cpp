// The capture helper: opens one capture socket with its file capabilities and hands it over on descriptor 3.
//
// It is the only part of Halvern that may carry cap_net_raw (and cap_net_admin for promiscuous
// mode). It loads no plug-in and no GUI, reads nothing but its three numeric arguments, sends the
// socket (or the reason there is none) over the Unix socket it inherited as descriptor 3, and exits.
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/CaptureSocket.h"
#include "platform/DescriptorPassing.h"

namespace {

constexpr int kChannel = 3;

template <typename T>
bool ParseNumber(const char* text, T& value)
{
    const char* end = text + std::strlen(text);
    auto [stop, ec] = std::from_chars(text, end, value);
    return ec == std::errc() && stop == end && stop != text;
}

}  // namespace

int main(int argc, char** argv)
{
    ::prctl(PR_SET_DUMPABLE, 0);  // no core dump or ptrace of a process with capabilities
    struct stat channel {};
    if (::fstat(kChannel, &channel) != 0 || !S_ISSOCK(channel.st_mode))
        return 2;
    int interfaceIndex = 0;
    std::uint32_t receiveMode = 0;
    int socketProtocol = 0;
    if (argc != 4 || !ParseNumber(argv[1], interfaceIndex) || !ParseNumber(argv[2], receiveMode) ||
        !ParseNumber(argv[3], socketProtocol) || socketProtocol < 0 || socketProtocol > 255) {
        SendDescriptor(kChannel, -1, "the capture helper was called with bad arguments");
        return 2;
    }
    CaptureOpenResult opened = OpenCaptureSocket(interfaceIndex, receiveMode, socketProtocol);
    bool sent = SendDescriptor(kChannel, opened.fd, opened.error);
    return sent && opened.fd >= 0 ? 0 : 1;
}
