// Hands an open descriptor, or the reason why there is none, across a Unix socket (SCM_RIGHTS).
#pragma once

#include <string>

struct PassedDescriptor {
    int fd = -1;        // the received descriptor, owned by the caller; -1 when none came
    std::string error;  // why none came
};

// Sends fd (when >= 0) with error as the message text. Returns false when the send failed.
bool SendDescriptor(int socket, int fd, const std::string& error);
// Receives one message sent by SendDescriptor; blocks until it arrives or the peer closes.
PassedDescriptor ReceiveDescriptor(int socket);
