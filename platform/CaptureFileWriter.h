// Writes datagrams, each from its IPv4 header, to a capture file that tcpdump, tshark and libpcap read.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>

enum class CaptureFileFormat { Pcap, Pcapng };

class CaptureFileWriter;

struct CaptureFileWriterOpenResult {
    std::unique_ptr<CaptureFileWriter> writer;  // null on failure
    std::string error;                          // "cannot write capture file X: ..." on failure
};

class CaptureFileWriter {
public:
    // Creates (or empties) the file at path, private to the user (mode 0600 when created), with
    // the raw IPv4 link type, and writes its header.
    static CaptureFileWriterOpenResult Open(const std::string& path, CaptureFileFormat format);

    virtual ~CaptureFileWriter() = default;
    // Appends one record holding exactly these bytes, stamped with when; nothing once a write failed.
    virtual void Write(const unsigned char* bytes, std::size_t length, const std::timespec& when) = 0;
    // Hands everything written so far to the kernel; false once any write has failed.
    virtual bool Flush() = 0;
    // Flushes when the last flush is a second old or more; false once any write has failed.
    bool FlushIfDue();
    // Flushes and closes the file; false when any write failed. Nothing is written afterwards.
    virtual bool Close() = 0;

    // Why writing failed ("cannot write capture file X: ..."), empty while it has not.
    const std::string& Error() const { return m_error; }
    bool Failed() const { return !m_error.empty(); }
    const std::string& Path() const { return m_path; }

protected:
    explicit CaptureFileWriter(std::string path);
    // Records the first failure, with errno's text.
    void Fail(int error);
    void NoteFlushed();

private:
    std::string m_path;
    std::string m_error;
    std::timespec m_lastFlush{};
};

// Opens path for writing as a new or emptied file, mode 0600 when it is created; -1 with errno set on failure.
int CreatePrivateFile(const std::string& path);
