// Every datagram a capture file gives through FileCaptureSource, with its time and the result that ended the reading.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "platform/CaptureSource.h"

struct CaptureFileRead {
    std::vector<std::string> datagrams;
    std::vector<std::timespec> times;
    std::vector<bool> fresh;  // the datagram came with a new read from the file
    ReceiveResult last;       // the result that ended the reading
    std::string openError;    // set when the file did not open
};

// Reads path to its end into buffers of capacity bytes.
CaptureFileRead ReadCaptureFile(const std::string& path, std::size_t capacity = 65535);
