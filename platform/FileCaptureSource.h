// A capture source reading the IPv4 datagrams of a pcap or pcapng file, each with its record's time.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/CaptureSource.h"

typedef struct pcap pcap_t;

class FileCaptureSource;

struct FileCaptureOpenResult {
    std::unique_ptr<FileCaptureSource> source;  // null on failure
    // On failure "cannot read capture file X: ...", or "capture file X: link type NAME is not read".
    std::string error;
};

class FileCaptureSource : public CaptureSource {
public:
    // path "-" reads standard input. A pipe, socket or terminal is read as a stream: each record
    // is handed out as soon as it has arrived, and its file header is read by the first Receive.
    static FileCaptureOpenResult Open(const std::string& path);
    ~FileCaptureSource() override;
    FileCaptureSource(const FileCaptureSource&) = delete;
    FileCaptureSource& operator=(const FileCaptureSource&) = delete;

    // The next record that carries an IPv4 datagram; End after the last record, Error (with the
    // reason) when the file is damaged or cut short. A record that the capture cut short reports
    // the datagram's length on the wire as originalBytes.
    ReceiveResult Receive(unsigned char* buffer, std::size_t capacity) override;
    void Interrupt() override;
    // A stream whose bytes have all been handed out and that has nothing more waiting; a file never waits.
    bool WouldWait() override;
    std::uint64_t Skipped() const override { return m_skipped.load(std::memory_order_relaxed); }
    std::uint64_t BytesRead() const override { return m_reader->bytesRead.load(std::memory_order_relaxed); }
    std::uint64_t FileBytes() const override { return m_reader->fileBytes; }

    // The file read through a large buffer, noting each read from the kernel.
    struct Reader {
        int fd = -1;
        bool readSinceLastRecord = true;
        std::vector<char> buffer;  // the stream's buffer (glibc keeps its own small one unless given one)
        bool stream = false;       // a pipe or the like: buffer holds bytes begin..end not yet handed to libpcap
        std::size_t begin = 0;
        std::size_t end = 0;
        int wakeFd = -1;  // a stream's eventfd, signalled by Interrupt to end a wait for data
        std::atomic<std::uint64_t> bytesRead{0};  // read from fd so far, for the window's progress
        std::uint64_t fileBytes = 0;              // a regular file's size; 0 for a stream
    };

private:
    FileCaptureSource(pcap_t* handle, std::FILE* unopened, std::unique_ptr<Reader> reader, std::string path);
    // Reads a stream's file header (the first Receive); false with result set when it fails.
    bool OpenStream(ReceiveResult& result);

    std::unique_ptr<Reader> m_reader;  // outlives m_handle, whose stream reads through it
    pcap_t* m_handle;
    std::FILE* m_unopened = nullptr;  // a stream whose header is not read yet
    std::string m_path;
    int m_linkType;
    bool m_unsignedSeconds;  // a pcap file (not pcapng): its record seconds are unsigned 32-bit
    std::atomic<bool> m_interrupted{false};
    std::atomic<std::uint64_t> m_skipped{0};
};
