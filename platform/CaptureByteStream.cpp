// CaptureByteStream: buffered reads of a capture file or stream, inflated through zlib or libzstd when compressed.
#include "platform/CaptureByteStream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// Reads of up to 256 KiB: one system call brings in many records, and the buffer stays in cache.
constexpr std::size_t kBufferBytes = std::size_t{1} << 18;
// The buffer is moved up to make room when less than this is left after its bytes.
constexpr std::size_t kLeastRoom = std::size_t{1} << 16;

bool StartsWith(const unsigned char* data, std::size_t size, std::initializer_list<unsigned char> magic)
{
    return size >= magic.size() && std::equal(magic.begin(), magic.end(), data);
}

bool IsGzip(const unsigned char* data, std::size_t size)
{
    return StartsWith(data, size, {0x1F, 0x8B});
}

bool IsZstd(const unsigned char* data, std::size_t size)
{
    return StartsWith(data, size, {0x28, 0xB5, 0x2F, 0xFD});
}

}  // namespace

CaptureByteStream::CaptureByteStream(int fd, bool stream) : m_fd(fd), m_stream(stream), m_out(kBufferBytes)
{
    if (m_stream)
        m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CaptureByteStream::~CaptureByteStream()
{
    if (m_zlib)
        ::inflateEnd(m_zlib.get());
    if (m_zstd != nullptr)
        ::ZSTD_freeDStream(m_zstd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    ::close(m_fd);
}

const char* CaptureByteStream::Compression() const
{
    switch (m_codec) {
    case Codec::Gzip:
        return "gzip";
    case Codec::Zstd:
        return "zstd";
    default:
        return "";
    }
}

void CaptureByteStream::Interrupt()
{
    m_interrupted.store(true);
    if (m_wakeFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }
}

bool CaptureByteStream::WouldWait() const
{
    if (!m_stream || m_state != State::Open || m_inBegin != m_inEnd)
        return false;
    pollfd watched{m_fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) == 0;
}

bool CaptureByteStream::Fail(std::string reason)
{
    m_state = State::Failed;
    m_error = std::move(reason);
    return false;
}

long CaptureByteStream::ReadRaw(unsigned char* to, std::size_t room)
{
    for (;;) {
        if (m_interrupted.load()) {
            m_state = State::Interrupted;
            return -1;
        }
        if (m_stream) {
            // A FIFO without a writer yet is not readable, so this also waits for the writer.
            pollfd watched[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
            const int ready = ::poll(watched, 2, -1);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return Fail(std::system_category().message(errno)), -1;
            if (watched[1].revents != 0)
                continue;  // the interruption is taken at the top
        }
        const ssize_t got = ::read(m_fd, to, room);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return Fail(std::system_category().message(errno)), -1;
        if (got == 0) {
            m_inputEnded = true;
            return 0;
        }
        m_freshRead = true;
        m_bytesRead.fetch_add(static_cast<std::uint64_t>(got), std::memory_order_relaxed);
        return got;
    }
}

bool CaptureByteStream::FillInput()
{
    if (m_inputEnded)
        return false;
    if (m_in.empty())
        m_in.resize(kBufferBytes);
    if (m_inBegin > 0) {
        std::memmove(m_in.data(), m_in.data() + m_inBegin, m_inEnd - m_inBegin);
        m_inEnd -= m_inBegin;
        m_inBegin = 0;
    }
    const long got = ReadRaw(m_in.data() + m_inEnd, m_in.size() - m_inEnd);
    if (got <= 0)
        return false;
    m_inEnd += static_cast<std::size_t>(got);
    return true;
}

bool CaptureByteStream::Ensure(std::size_t n)
{
    while (Available() < n) {
        if (m_state != State::Open)
            return false;
        if (m_out.size() - m_end < kLeastRoom || m_out.size() - m_begin < n) {
            std::memmove(m_out.data(), m_out.data() + m_begin, Available());
            m_consumedBefore += m_begin;
            m_end -= m_begin;
            m_begin = 0;
            if (m_out.size() < n + kLeastRoom)
                m_out.resize(n + kLeastRoom);
        }
        if (!Produce() && m_state == State::Open)
            m_state = State::End;
    }
    return true;
}

bool CaptureByteStream::Detect()
{
    // The first four bytes tell the compression; fewer than four can only be plain.
    while (m_inEnd - m_inBegin < 4 && FillInput()) {
    }
    if (m_state != State::Open)
        return false;
    const unsigned char* first = m_in.data() + m_inBegin;
    const std::size_t size = m_inEnd - m_inBegin;
    if (IsGzip(first, size)) {
        m_codec = Codec::Gzip;
        m_zlib = std::make_unique<z_stream>();
        // 16 + 15: a gzip wrapper and the largest window.
        if (::inflateInit2(m_zlib.get(), 16 + 15) != Z_OK) {
            m_zlib.reset();
            return Fail("gzip: cannot start the decompression");
        }
        m_gzipMemberOpen = true;
    } else if (IsZstd(first, size)) {
        m_codec = Codec::Zstd;
        m_zstd = ::ZSTD_createDStream();
        if (m_zstd == nullptr)
            return Fail("zstd: cannot start the decompression");
        m_zstdFrameOpen = true;
    } else {
        // Plain bytes go straight into the output buffer from here on.
        m_codec = Codec::Plain;
        std::memcpy(m_out.data() + m_end, first, size);
        m_end += size;
        m_inBegin = m_inEnd = 0;
        std::vector<unsigned char>().swap(m_in);
    }
    return true;
}

bool CaptureByteStream::Produce()
{
    if (m_codec == Codec::Unknown) {
        const std::size_t before = m_end;
        if (!Detect())
            return false;
        if (m_end > before)
            return true;
        if (m_codec == Codec::Plain && m_inputEnded)
            return false;
    }
    switch (m_codec) {
    case Codec::Gzip:
        return Inflate();
    case Codec::Zstd:
        return DecompressZstd();
    default: {
        const long got = ReadRaw(m_out.data() + m_end, m_out.size() - m_end);
        if (got <= 0)
            return false;
        m_end += static_cast<std::size_t>(got);
        return true;
    }
    }
}

bool CaptureByteStream::Inflate()
{
    z_stream& z = *m_zlib;
    for (;;) {
        if (!m_gzipMemberOpen) {
            // A member ended: another may follow (concatenated files); anything else ends the data.
            while (m_inEnd - m_inBegin < 2 && FillInput()) {
            }
            if (m_state != State::Open)
                return false;
            if (!IsGzip(m_in.data() + m_inBegin, m_inEnd - m_inBegin))
                return false;
            ::inflateReset(&z);
            m_gzipMemberOpen = true;
        }
        if (m_inBegin == m_inEnd && !FillInput() && m_state != State::Open)
            return false;
        z.next_in = m_in.data() + m_inBegin;
        z.avail_in = static_cast<uInt>(m_inEnd - m_inBegin);
        z.next_out = m_out.data() + m_end;
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(m_out.size() - m_end, UINT32_MAX));
        const int status = ::inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = static_cast<std::size_t>(z.next_out - (m_out.data() + m_end));
        m_inBegin = static_cast<std::size_t>(z.next_in - m_in.data());
        m_end += produced;
        if (status == Z_STREAM_END)
            m_gzipMemberOpen = false;
        else if (status != Z_OK && status != Z_BUF_ERROR)
            return Fail(std::string("gzip: ") + (z.msg != nullptr ? z.msg : "the compressed data is damaged"));
        if (produced > 0)
            return true;
        // Inflate may still hold output when the input is used up, so the end is only taken as a
        // cut once a call with no input gave nothing.
        if (m_inBegin == m_inEnd && m_inputEnded)
            return m_gzipMemberOpen ? Fail("gzip: the compressed data is cut short") : false;
    }
}

bool CaptureByteStream::DecompressZstd()
{
    for (;;) {
        if (m_inBegin == m_inEnd && !FillInput() && m_state != State::Open)
            return false;
        if (m_inBegin == m_inEnd && m_inputEnded && !m_zstdFrameOpen)
            return false;  // the last frame ended with the input
        ZSTD_inBuffer input{m_in.data(), m_inEnd, m_inBegin};
        ZSTD_outBuffer output{m_out.data(), m_out.size(), m_end};
        const std::size_t status = ::ZSTD_decompressStream(m_zstd, &output, &input);
        if (::ZSTD_isError(status))
            return Fail(std::string("zstd: ") + ::ZSTD_getErrorName(status));
        // 0: a frame is complete and flushed; the next bytes begin another frame or the end.
        m_zstdFrameOpen = status != 0;
        const std::size_t produced = output.pos - m_end;
        m_inBegin = input.pos;
        m_end = output.pos;
        if (produced > 0)
            return true;
        if (m_inBegin == m_inEnd && m_inputEnded)
            return m_zstdFrameOpen ? Fail("zstd: the compressed data is cut short") : false;
    }
}
