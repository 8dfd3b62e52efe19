// Starts the capture helper for a request and hands back the live source that reads what it forwards.
#pragma once

#include <memory>
#include <string>

#include "platform/CaptureRequest.h"
#include "platform/LiveCaptureSource.h"

// The helper program installed beside this executable ("halvern-capture-helper"), or empty when there is none.
std::string CaptureHelperPath();

struct CaptureHelperStart {
    std::unique_ptr<LiveCaptureSource> source;  // owns the helper from here on
    std::string error;                           // one-line reason when there is no source
};

// Runs the helper with the request, its end of a socket pair as descriptor 3 and nothing else
// inherited, and waits (at most 10 s) until it says it is ready or why it is not. A helper this
// user may not run gives kCapturePermissionError, followed by the reason.
CaptureHelperStart StartCaptureHelper(const std::string& helperPath, const CaptureRequest& request);
