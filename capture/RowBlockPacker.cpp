// Column layout and zstd compression of a closed row block.
#include "capture/RowBlockPacker.h"

#include <zstd.h>

#include <cstring>
#include <stdexcept>

namespace {

// Fast and still about 7:1 on rows of sequence numbers; decoding a block takes a fraction of a millisecond.
constexpr int kLevel = 1;
// Columns of 4 bytes a row: time, protocol, source, destination, other length, length on the wire;
// then the capture times, 8 bytes a row.
constexpr std::size_t kColumns = 6;
constexpr std::size_t kRowBytes = kColumns * sizeof(std::uint32_t) + sizeof(std::int64_t);

// Writes one field of every row, one after the other; returns the end.
template <typename T>
char* PutColumn(char* out, const RowBlock& block, T StoredRow::*field)
{
    for (const StoredRow& row : block.rows) {
        std::memcpy(out, &(row.*field), sizeof(T));
        out += sizeof(T);
    }
    return out;
}

template <typename T>
const char* GetColumn(const char* in, RowBlock& block, T StoredRow::*field)
{
    for (StoredRow& row : block.rows) {
        std::memcpy(&(row.*field), in, sizeof(T));
        in += sizeof(T);
    }
    return in;
}

}  // namespace

RowBlockPacker::RowBlockPacker() : m_compress(ZSTD_createCCtx()), m_decompress(ZSTD_createDCtx())
{
    if (m_compress == nullptr || m_decompress == nullptr) {
        ZSTD_freeCCtx(m_compress);
        ZSTD_freeDCtx(m_decompress);
        throw std::bad_alloc();
    }
}

RowBlockPacker::~RowBlockPacker()
{
    ZSTD_freeCCtx(m_compress);
    ZSTD_freeDCtx(m_decompress);
}

std::string RowBlockPacker::Pack(const RowBlock& block)
{
    m_layout.resize(block.rows.size() * kRowBytes + block.otherArena.size());
    char* out = m_layout.data();
    char* text = PutColumn(out, block, &StoredRow::time);
    text = PutColumn(text, block, &StoredRow::protocol);
    text = PutColumn(text, block, &StoredRow::source);
    text = PutColumn(text, block, &StoredRow::destination);
    text = PutColumn(text, block, &StoredRow::otherLength);
    text = PutColumn(text, block, &StoredRow::bytes);
    text = PutColumn(text, block, &StoredRow::timeNs);
    // The texts in row order, so that the offsets follow from the lengths.
    for (const StoredRow& row : block.rows) {
        std::memcpy(text, block.otherArena.data() + row.otherOffset, row.otherLength);
        text += row.otherLength;
    }
    const std::size_t layoutBytes = static_cast<std::size_t>(text - out);

    // Compressed into room kept from block to block, then copied at its size: no allocation of
    // the worst case's size is freed per block to leave a hole in the heap.
    m_frame.resize(ZSTD_compressBound(layoutBytes));
    const std::size_t size =
        ZSTD_compressCCtx(m_compress, m_frame.data(), m_frame.size(), m_layout.data(), layoutBytes, kLevel);
    if (ZSTD_isError(size))
        throw std::runtime_error(std::string("row block compression: ") + ZSTD_getErrorName(size));
    return std::string(m_frame.data(), size);
}

RowBlock RowBlockPacker::Unpack(const std::string& packed, std::size_t rows)
{
    const unsigned long long layoutBytes = ZSTD_getFrameContentSize(packed.data(), packed.size());
    const std::size_t fixedBytes = rows * kRowBytes;
    if (layoutBytes == ZSTD_CONTENTSIZE_UNKNOWN || layoutBytes == ZSTD_CONTENTSIZE_ERROR ||
        layoutBytes < fixedBytes)
        throw std::runtime_error("row block: not a packed block");
    m_layout.resize(layoutBytes);
    const std::size_t size = ZSTD_decompressDCtx(m_decompress, m_layout.data(), m_layout.size(), packed.data(), packed.size());
    if (ZSTD_isError(size) || size != layoutBytes)
        throw std::runtime_error("row block: damaged packed block");

    RowBlock block;
    block.rows.resize(rows);
    const char* in = GetColumn(m_layout.data(), block, &StoredRow::time);
    in = GetColumn(in, block, &StoredRow::protocol);
    in = GetColumn(in, block, &StoredRow::source);
    in = GetColumn(in, block, &StoredRow::destination);
    in = GetColumn(in, block, &StoredRow::otherLength);
    in = GetColumn(in, block, &StoredRow::bytes);
    in = GetColumn(in, block, &StoredRow::timeNs);
    block.otherArena.assign(in, layoutBytes - fixedBytes);
    std::uint64_t offset = 0;
    for (StoredRow& row : block.rows) {
        if (offset + row.otherLength > block.otherArena.size())
            throw std::runtime_error("row block: damaged packed block");
        row.otherOffset = static_cast<std::uint32_t>(offset);
        offset += row.otherLength;
    }
    return block;
}
