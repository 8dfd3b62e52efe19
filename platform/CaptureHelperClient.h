// Opens the capture socket through the small privileged capture helper when this process may not.
#pragma once

#include <cstdint>
#include <string>

#include "platform/CaptureSocket.h"

// The helper program installed beside this executable ("halvern-capture-helper"), or empty.
std::string CaptureHelperPath();

// Runs the helper with the capture parameters and receives the socket it opened over a Unix
// socket (SCM_RIGHTS). The helper's reason is passed on when it could not open one.
CaptureOpenResult OpenCaptureSocketViaHelper(const std::string& helperPath, int interfaceIndex,
                                             std::uint32_t receiveMode, int socketProtocol);
