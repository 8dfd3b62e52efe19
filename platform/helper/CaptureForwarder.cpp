// The helper's loop: poll the packet socket and the channel, drain ready blocks into batch messages.
#include "platform/helper/CaptureForwarder.h"

#include <linux/if_arp.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

#include "platform/CaptureBatchWriter.h"

namespace {

// Without datagrams the drop count still goes out this often when it changed.
constexpr int kIdlePollMs = 100;

}  // namespace

int ForwardCapture(int packetFd, PacketRing& ring, int channel)
{
    CaptureBatchWriter batch;
    std::uint64_t dropped = 0;
    std::uint64_t reported = 0;
    bool reachable = true;
    auto add = [&](const RingFrame& frame) {
        // The loopback interface hands every datagram to taps twice, once on its way out.
        if (frame.packetType == PACKET_OUTGOING && frame.hardwareType == ARPHRD_LOOPBACK)
            return;
        if (!reachable)
            return;
        if (!batch.Append(frame.data, frame.length, frame.originalLength, frame.seconds, frame.nanoseconds)) {
            reachable = batch.Send(channel, dropped);
            batch.Append(frame.data, frame.length, frame.originalLength, frame.seconds, frame.nanoseconds);
        }
    };
    for (;;) {
        pollfd watched[2] = {{packetFd, POLLIN, 0}, {channel, POLLIN, 0}};
        if (::poll(watched, 2, kIdlePollMs) < 0 && errno != EINTR)
            return 1;
        // The program never writes: anything on the channel, or its end closing, means stop.
        if (watched[1].revents != 0)
            return 0;
        if (watched[0].revents & POLLERR) {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(packetFd, SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                CaptureBatchWriter::SendStatus(channel, ChannelKind::Ended,
                                               "the capture interface failed: " + std::system_category().message(error));
                return 1;
            }
        }
        ring.Drain(add);
        dropped += ring.TakeDrops();
        if (reachable && (!batch.Empty() || dropped != reported)) {
            reachable = batch.Send(channel, dropped);
            reported = dropped;
        }
        if (!reachable)
            return 1;
    }
}
