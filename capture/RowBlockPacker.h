// Packs a closed block of rows into one zstd frame and back, exactly.
#pragma once

#include <cstddef>
#include <string>

#include "capture/RowBlock.h"

struct ZSTD_CCtx_s;
struct ZSTD_DCtx_s;

// The block is laid out column by column (all time ids, then all protocol ids, ..., then the "Other"
// lengths and texts) before compression: neighbouring rows share most of their values, so each
// column compresses to little. Not thread-safe: each thread keeps its own packer.
class RowBlockPacker {
public:
    RowBlockPacker();
    ~RowBlockPacker();
    RowBlockPacker(const RowBlockPacker&) = delete;
    RowBlockPacker& operator=(const RowBlockPacker&) = delete;

    std::string Pack(const RowBlock& block);
    // The block that Pack made packed from; rows is the number of rows it held. Throws
    // std::runtime_error when packed is not such a frame.
    RowBlock Unpack(const std::string& packed, std::size_t rows);

private:
    std::string m_layout;  // reused room for the column layout
    std::string m_frame;   // reused room for the compressed frame
    ZSTD_CCtx_s* m_compress = nullptr;
    ZSTD_DCtx_s* m_decompress = nullptr;
};
