// Column layout and zstd compression of a closed row block.
#include "capture/RowBlockPacker.h"

#include <zstd.h>

#include <cstring>
#include <stdexcept>

namespace {

// Fast and still about 7:1 on rows of sequence numbers; decoding a block takes a fraction of a millisecond.
constexpr int kLevel = 1;
constexpr std::size_t kColumns = 5;  // time, protocol, source, destination, other length

void PutColumn(char* out, const RowBlock& block, std::uint32_t StoredRow::*field)
{
    for (const StoredRow& row : block.rows) {
        std::memcpy(out, &(row.*field), sizeof(std::uint32_t));
        out += sizeof(std::uint32_t);
    }
}

void GetColumn(const char* in, RowBlock& block, std::uint32_t StoredRow::*field)
{
    for (StoredRow& row : block.rows) {
        std::memcpy(&(row.*field), in, sizeof(std::uint32_t));
        in += sizeof(std::uint32_t);
    }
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
    const std::size_t idBytes = block.rows.size() * sizeof(std::uint32_t);
    m_layout.resize(idBytes * kColumns + block.otherArena.size());
    char* out = m_layout.data();
    PutColumn(out, block, &StoredRow::time);
    PutColumn(out + idBytes, block, &StoredRow::protocol);
    PutColumn(out + idBytes * 2, block, &StoredRow::source);
    PutColumn(out + idBytes * 3, block, &StoredRow::destination);
    PutColumn(out + idBytes * 4, block, &StoredRow::otherLength);
    // The texts in row order, so that the offsets follow from the lengths.
    char* text = out + idBytes * kColumns;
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
    const std::size_t idBytes = rows * sizeof(std::uint32_t);
    if (layoutBytes == ZSTD_CONTENTSIZE_UNKNOWN || layoutBytes == ZSTD_CONTENTSIZE_ERROR ||
        layoutBytes < idBytes * kColumns)
        throw std::runtime_error("row block: not a packed block");
    m_layout.resize(layoutBytes);
    const std::size_t size = ZSTD_decompressDCtx(m_decompress, m_layout.data(), m_layout.size(), packed.data(), packed.size());
    if (ZSTD_isError(size) || size != layoutBytes)
        throw std::runtime_error("row block: damaged packed block");

    RowBlock block;
    block.rows.resize(rows);
    const char* in = m_layout.data();
    GetColumn(in, block, &StoredRow::time);
    GetColumn(in + idBytes, block, &StoredRow::protocol);
    GetColumn(in + idBytes * 2, block, &StoredRow::source);
    GetColumn(in + idBytes * 3, block, &StoredRow::destination);
    GetColumn(in + idBytes * 4, block, &StoredRow::otherLength);
    block.otherArena.assign(in + idBytes * kColumns, layoutBytes - idBytes * kColumns);
    std::uint64_t offset = 0;
    for (StoredRow& row : block.rows) {
        if (offset + row.otherLength > block.otherArena.size())
            throw std::runtime_error("row block: damaged packed block");
        row.otherOffset = static_cast<std::uint32_t>(offset);
        offset += row.otherLength;
    }
    return block;
}
