// GzipBytes and ZstdBytes: deflate with a gzip wrapper, and a zstd frame at level 3.
#include "tests/support/Compress.h"

#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

// Both functions size the output for the worst case, compress in one call and then trim the string
// to the bytes really written. Failures throw std::runtime_error, so a returned string is a
// complete member or frame.
std::string GzipBytes(const std::string& bytes)
{
    z_stream z{};
    // 16 + 15: a gzip wrapper around the largest window.
    if (::deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound needs the initialised stream, and its size lets a single Z_FINISH call
    // complete.
    std::string out(::deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = ::deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    ::deflateEnd(&z);
    // Anything but Z_STREAM_END means the member has no proper end.
    if (status != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

std::string ZstdBytes(const std::string& bytes)
{
    std::string out(::ZSTD_compressBound(bytes.size()), '\0');
    const std::size_t size = ::ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
    if (::ZSTD_isError(size))
        throw std::runtime_error("ZSTD_compress failed");
    // size is an error code until ZSTD_isError has ruled that out, so the trim comes after the
    // check.
    out.resize(size);
    return out;
}
