// The bytes of a capture file or stream, uncompressed on the way: plain, gzip or zstd, told apart by content.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct z_stream_s z_stream;
typedef struct ZSTD_DCtx_s ZSTD_DStream;

// Reads a descriptor through a buffer of its own: a file in large reads, a stream (pipe, socket,
// terminal) in whatever has arrived, waiting with poll for data or for Interrupt. Whole records are
// parsed from Data(); the bytes stay in place until Consume.
class CaptureByteStream {
public:
    enum class State {
        Open,         // more bytes may come
        End,          // the last bytes are in the buffer
        Interrupted,  // Interrupt was called
        Failed        // a read or the decompression failed; Error() says why
    };

    // Takes fd. stream: reads wait for data with poll (the descriptor may be non-blocking).
    CaptureByteStream(int fd, bool stream);
    ~CaptureByteStream();
    CaptureByteStream(const CaptureByteStream&) = delete;
    CaptureByteStream& operator=(const CaptureByteStream&) = delete;

    // False when the stream's wake-up descriptor could not be made (errno says why).
    bool Valid() const { return !m_stream || m_wakeFd >= 0; }

    // At least n bytes at Data(); false when they cannot be had: State() says why (at End the
    // Available() bytes are the last ones).
    bool Ensure(std::size_t n);
    const unsigned char* Data() const { return m_out.data() + m_begin; }
    std::size_t Available() const { return m_end - m_begin; }
    void Consume(std::size_t n) { m_begin += n; }
    // Bytes consumed since the start, uncompressed.
    std::uint64_t Offset() const { return m_consumedBefore + m_begin; }

    State GetState() const { return m_state; }
    const std::string& Error() const { return m_error; }
    // "gzip", "zstd" or "" (plain), once the first bytes were read.
    const char* Compression() const;

    // Whether a read from the kernel happened since the last call.
    bool TakeFreshRead() { return std::exchange(m_freshRead, false); }
    // Ends a wait for data from any thread; every later Ensure that needs a read fails as Interrupted.
    void Interrupt();
    // A stream whose descriptor has nothing ready and whose compressed input is all used: more
    // bytes would have to be waited for.
    bool WouldWait() const;
    // Bytes read from the descriptor so far (compressed bytes for a compressed file); any thread.
    std::uint64_t BytesRead() const { return m_bytesRead.load(std::memory_order_relaxed); }

private:
    enum class Codec { Unknown, Plain, Gzip, Zstd };
    // Adds bytes at m_end; false when none can come (m_state says why).
    bool Produce();
    bool Detect();
    bool Inflate();
    bool DecompressZstd();
    // Reads into m_in after its unused bytes; false at the end of the descriptor or on failure.
    bool FillInput();
    // One read from the descriptor (waiting first on a stream): bytes read, 0 at its end, -1 on
    // failure or interruption (m_state set).
    long ReadRaw(unsigned char* to, std::size_t room);
    bool Fail(std::string reason);

    int m_fd;
    bool m_stream;
    int m_wakeFd = -1;
    Codec m_codec = Codec::Unknown;
    State m_state = State::Open;
    std::string m_error;
    bool m_freshRead = false;
    bool m_inputEnded = false;  // the descriptor reported its end
    std::atomic<bool> m_interrupted{false};
    std::atomic<std::uint64_t> m_bytesRead{0};

    std::vector<unsigned char> m_out;  // uncompressed bytes: m_begin..m_end not consumed yet
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::uint64_t m_consumedBefore = 0;  // bytes consumed before m_out's first byte

    std::vector<unsigned char> m_in;  // compressed bytes: m_inBegin..m_inEnd not used yet
    std::size_t m_inBegin = 0;
    std::size_t m_inEnd = 0;
    std::unique_ptr<z_stream> m_zlib;
    bool m_gzipMemberOpen = false;  // inside a gzip member: its end has not been seen
    ZSTD_DStream* m_zstd = nullptr;
    bool m_zstdFrameOpen = false;
};
