// One block of stored rows: ids into the row store's text pools, the block's "Other" texts, and each row's length and time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/TextPool.h"

struct StoredRow {
    TextPool::Id time = 0;
    TextPool::Id protocol = 0;
    TextPool::Id source = 0;
    TextPool::Id destination = 0;
    std::uint32_t otherOffset = 0;  // into RowBlock::otherArena
    std::uint32_t otherLength = 0;
    // For the statistics: the datagram's length on the wire and its capture time.
    std::uint32_t bytes = 0;
    std::int64_t timeNs = 0;
};

struct RowBlock {
    std::vector<StoredRow> rows;
    std::string otherArena;
};
