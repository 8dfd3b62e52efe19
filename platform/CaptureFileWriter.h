// Writes datagrams, each from its IPv4 header, to a capture file that tcpdump, tshark and libpcap read.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>

enum class CaptureFileFormat { Pcap, Pcapng };

class CaptureFileWriter {
public:
    // The time that flushes are timed by; the monotonic clock unless a test gives its own.
    using Clock = std::function<std::timespec()>;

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
    explicit CaptureFileWriter(std::string path, Clock clock = {});
    // Records the first failure, with errno's text.
    void Fail(int error);
    void NoteFlushed();

private:
    std::string m_path;
    std::string m_error;
    Clock m_clock;
    std::timespec m_lastFlush{};
};
