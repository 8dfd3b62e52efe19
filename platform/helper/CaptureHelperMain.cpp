// The capture helper: opens one capture socket with its file capability, keeps it and forwards its datagrams on descriptor 3.
//
// It is the only part of Halvern that may carry cap_net_raw. It loads no plug-in, no GUI and no
// libpcap, reads nothing but its four arguments, closes every other inherited descriptor, opens
// the socket for the request, gives up every right, says Ready and then sends the datagrams in
// batches over the socket pair it inherited as descriptor 3, until the program closes its end.
// The program never receives the packet socket itself, so it can neither send nor re-filter.
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/CaptureBatchWriter.h"
#include "platform/CaptureRequest.h"
#include "platform/CaptureSocket.h"
#include "platform/helper/CaptureForwarder.h"
#include "platform/helper/PacketRing.h"
#include "platform/helper/RightsDrop.h"

namespace {

constexpr int kChannel = 3;

int Refuse(const std::string& reason)
{
    CaptureBatchWriter::SendStatus(kChannel, ChannelKind::Refused, reason);
    return 1;
}

}  // namespace

static int Run(int argc, char** argv)
{
    ::prctl(PR_SET_DUMPABLE, 0);  // no core dump or ptrace of a process with capabilities
    // Whatever the caller left open beyond the channel is closed before anything else happens.
    ::syscall(SYS_close_range, kChannel + 1, ~0U, 0);
    struct stat channel {};
    if (::fstat(kChannel, &channel) != 0 || !S_ISSOCK(channel.st_mode))
        return 2;
    const std::optional<CaptureRequest> request = ParseRequestArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (!request) {
        Refuse("the capture helper was called with bad arguments");
        return 2;
    }
    const CaptureOpenResult opened = OpenCaptureSocket(*request);
    if (opened.fd < 0)
        return Refuse(opened.error);
    PacketRing ring(opened.fd);
    if (!ring.Valid())
        return Refuse("cannot map the capture ring");
    if (const std::optional<std::string> failed = DropAllRights())
        return Refuse(*failed);
    if (!CaptureBatchWriter::SendStatus(kChannel, ChannelKind::Ready))
        return 1;
    return ForwardCapture(opened.fd, ring, kChannel);
}

int main(int argc, char** argv)
{
    // Nothing is buffered, so the helper ends at once with _exit: exit handlers (a sanitizer's leak
    // check among them) could not inspect a process that may no longer be traced.
    ::_exit(Run(argc, argv));
}
