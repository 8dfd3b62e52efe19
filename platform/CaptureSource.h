// Where datagrams come from: a live interface or a capture file, read one IPv4 datagram at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/ReceiveBuffer.h"

struct ReceiveResult {
    enum class Status {
        Datagram,     // bytes holds the length of one IPv4 datagram, starting at its header
        End,          // a capture file has no more records
        Interrupted,  // Interrupt() was called
        Error         // the source failed; message says why
    };
    Status status = Status::Error;
    std::size_t bytes = 0;
    // The datagram's whole length: more than bytes when a capture file's record holds fewer bytes
    // than were on the wire, or when the datagram is shorter than its header or its total length.
    std::size_t originalBytes = 0;
    std::timespec when{};  // capture time (live: time of receipt)
    // The datagram's bytes came with a read from the kernel since the previous datagram; false
    // when they were already read together with earlier ones (a file read in large blocks).
    bool fresh = true;
    std::string message;
};

class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    // Blocks until one datagram is copied into buffer (at most capacity bytes), the source ends,
    // fails or is interrupted. Frames that carry no IPv4 datagram are skipped, and so are datagrams
    // whose version is not 4. Buffer bytes beyond the reported length are left as they were, so a
    // buffer kept zeroed stays zero there.
    virtual ReceiveResult Receive(unsigned char* buffer, std::size_t capacity) = 0;
    // Receive that lends the datagram in place: data points to at least buffer's capacity of bytes,
    // zero beyond the datagram, untouched until the next call. A source that holds its datagrams
    // in such room of its own lends them from there, without a copy; the default receives into
    // buffer and lends that.
    virtual ReceiveResult ReceiveInPlace(const unsigned char*& data, ReceiveBuffer& buffer)
    {
        unsigned char* bytes = buffer.Reuse();
        ReceiveResult result = Receive(bytes, buffer.Capacity());
        if (result.status == ReceiveResult::Status::Datagram)
            buffer.Hold(result.bytes);
        data = bytes;
        return result;
    }
    // Wakes a blocked Receive from another thread; every later Receive returns Interrupted.
    virtual void Interrupt() = 0;
    // Datagrams the kernel dropped so far (0 for files).
    virtual std::uint64_t Dropped() const { return 0; }
    // Datagrams skipped so far because they came as IPv4 but their version is not 4.
    virtual std::uint64_t Skipped() const { return 0; }
    // Bytes read from a capture file or pipe so far, and the file's size (0: a pipe, or not a file);
    // read from any thread.
    virtual std::uint64_t BytesRead() const { return 0; }
    virtual std::uint64_t FileBytes() const { return 0; }
    // Whether the next Receive would have to wait for a datagram (never for files).
    virtual bool WouldWait() { return false; }
};
