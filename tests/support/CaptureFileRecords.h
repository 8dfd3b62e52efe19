// Reads a capture file back with libpcap's own reader, for tests of what the program writes.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

struct CaptureFileRecords {
    bool opened = false;
    std::string error;  // libpcap's reason when the file could not be read to its end
    int linkType = -1;
    std::vector<std::string> records;    // each record's captured bytes
    std::vector<std::timespec> times;    // each record's time stamp (nanosecond precision)
    std::vector<unsigned> lengths;       // each record's original length
};

CaptureFileRecords ReadCaptureFileRecords(const std::filesystem::path& path);
