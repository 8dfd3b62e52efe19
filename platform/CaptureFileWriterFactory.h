// Opens a capture file for writing and picks its writer by format.
#pragma once

#include <memory>
#include <string>

#include "platform/CaptureFileWriter.h"

struct CaptureFileWriterOpenResult {
    std::unique_ptr<CaptureFileWriter> writer;  // null on failure
    std::string error;                          // "cannot write capture file X: ..." on failure
};

class CaptureFileWriterFactory {
public:
    // Creates (or empties) the file at path, private to the user (mode 0600 when created), with
    // the raw IPv4 link type, and writes its header.
    static CaptureFileWriterOpenResult Open(const std::string& path, CaptureFileFormat format);
};
