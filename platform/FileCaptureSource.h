// A capture source reading the IPv4 datagrams of a pcap or pcapng file, plain or compressed, each with its record's time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/CaptureByteStream.h"
#include "platform/CaptureRecordReader.h"
#include "platform/CaptureSource.h"

class FileCaptureSource;

struct FileCaptureOpenResult {
    std::unique_ptr<FileCaptureSource> source;  // null on failure
    // On failure "cannot read capture file X: ...", or "capture file X: link type NAME is not read".
    std::string error;
};

class FileCaptureSource : public CaptureSource {
public:
    // path "-" reads standard input. A pipe, socket or terminal is read as a stream: each record
    // is handed out as soon as it has arrived, and its file header is read by the first Receive
    // (a FIFO without a writer is waited for there, so Interrupt ends that wait too). gzip and
    // zstd files are told by their first bytes and read uncompressed.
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

    // Bytes read from the file so far (for a compressed file, its compressed bytes), from any
    // thread; with FileBytes, how far a replay has come.
    std::uint64_t BytesRead() const override { return m_bytes->BytesRead(); }
    // The file's size in bytes; 0 for a pipe or other stream.
    std::uint64_t FileBytes() const override { return m_fileBytes; }

private:
    FileCaptureSource(std::unique_ptr<CaptureByteStream> bytes, std::string path, std::uint64_t fileBytes);
    // Reads the file header and checks the link types; false with message set when it fails.
    bool ReadHeader(std::string& message);

    std::unique_ptr<CaptureByteStream> m_bytes;
    CaptureRecordReader m_records;
    std::string m_path;
    std::uint64_t m_fileBytes;
    bool m_headerRead = false;
    std::atomic<bool> m_interrupted{false};
    std::atomic<std::uint64_t> m_skipped{0};
};
