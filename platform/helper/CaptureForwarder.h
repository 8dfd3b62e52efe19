// Forwards what the ring receives to the program until the program goes away.
#pragma once

#include "platform/helper/PacketRing.h"

// Walks the ring of packetFd and sends its datagrams in batches over channel, with the kernel's
// drop count; returns 0 when the program closed its end (or wrote to it), 1 when the capture
// failed (an Ended message says why) or the program could no longer be reached.
int ForwardCapture(int packetFd, PacketRing& ring, int channel);
