// A capture source reading the IPv4 datagrams of a pcap or pcapng file, each with its record's time.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CaptureSource.h"

typedef struct pcap pcap_t;

class FileCaptureSource;

struct FileCaptureOpenResult {
    std::unique_ptr<FileCaptureSource> source;  // null on failure
    std::string error;                          // "cannot read capture file X: ..." on failure
};

class FileCaptureSource : public CaptureSource {
public:
    static FileCaptureOpenResult Open(const std::string& path);
    ~FileCaptureSource() override;
    FileCaptureSource(const FileCaptureSource&) = delete;
    FileCaptureSource& operator=(const FileCaptureSource&) = delete;

    // The next record that carries an IPv4 datagram; End after the last record, Error (with the
    // reason) when the file is damaged or cut short.
    ReceiveResult Receive(unsigned char* buffer, std::size_t capacity) override;
    void Interrupt() override { m_interrupted.store(true); }

    // The file read through a large buffer, noting each read from the kernel.
    struct Reader {
        int fd = -1;
        bool readSinceLastRecord = true;
        std::vector<char> buffer;  // the stream's buffer (glibc keeps its own small one unless given one)
    };

private:
    FileCaptureSource(pcap_t* handle, std::unique_ptr<Reader> reader, std::string path);

    std::unique_ptr<Reader> m_reader;  // outlives m_handle, whose stream reads through it
    pcap_t* m_handle;
    std::string m_path;
    int m_linkType;
    std::atomic<bool> m_interrupted{false};
};
