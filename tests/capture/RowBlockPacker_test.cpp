// Tests of the row block packer: exact round trips and refusal of a damaged frame.
#include "capture/RowBlockPacker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

RowBlock BlockOf(const std::vector<std::string>& others)
{
    RowBlock block;
    for (std::size_t i = 0; i < others.size(); ++i) {
        StoredRow row;
        // The four columns get different patterns: times repeat in runs of three, protocols
        // alternate, sources lie close together at high values, and destinations jump about.
        row.time = static_cast<TextPool::Id>(i / 3);
        row.protocol = static_cast<TextPool::Id>(i % 2);
        row.source = static_cast<TextPool::Id>(0xFFFFFFF0u + i % 7);
        row.destination = static_cast<TextPool::Id>(i * 2654435761u);
        // The offset must be taken before the text is appended; at that moment the arena's size is
        // where the text will start.
        row.otherOffset = static_cast<std::uint32_t>(block.otherArena.size());
        row.otherLength = static_cast<std::uint32_t>(others[i].size());
        block.otherArena += others[i];
        block.rows.push_back(row);
    }
    return block;
}

TEST(RowBlockPacker, UnpacksExactlyWhatWasPacked)
{
    RowBlockPacker packer;
    // Covers a block without rows, a lone empty text, a text too long for a 16-bit length, and
    // bytes such as NUL, which the explicit length of 3 keeps.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {""},
        {"", "a", "", std::string(70'000, 'x'), std::string("\0\t\xff", 3)},
        {"Src. Port (1234)   Dst. Port (80)   Seq. Num. (256)   ACK Num. (2147483649)", "", "Type (8)"},
    };
    for (const auto& others : cases) {
        // Rows whose texts are not stored in row order in the arena come back in row order.
        RowBlock block = BlockOf(others);
        if (block.rows.size() >= 2) {
            // Moves row 0's text behind the others. In the last case it has 75 of 83 bytes, so row
            // 0 moves from offset 0 to 8, and rows 1 and 2 from 75 to 0.
            block.otherArena = block.otherArena.substr(block.rows[1].otherOffset) +
                               block.otherArena.substr(0, block.rows[1].otherOffset);
            // Saved before the loop, which changes the offset of row 1 itself.
            const std::uint32_t shift = block.rows[1].otherOffset;
            for (StoredRow& row : block.rows)
                row.otherOffset = row.otherOffset >= shift ? row.otherOffset - shift
                                                           : row.otherOffset + static_cast<std::uint32_t>(block.otherArena.size()) - shift;
        }
        const RowBlock back = packer.Unpack(packer.Pack(block), block.rows.size());
        ASSERT_EQ(back.rows.size(), others.size());
        for (std::size_t i = 0; i < others.size(); ++i) {
            // Compares texts rather than offsets, since unpacking may lay out the arena
            // differently.
            EXPECT_EQ(back.otherArena.substr(back.rows[i].otherOffset, back.rows[i].otherLength), others[i]) << i;
            EXPECT_EQ(back.rows[i].time, block.rows[i].time);
            EXPECT_EQ(back.rows[i].protocol, block.rows[i].protocol);
            EXPECT_EQ(back.rows[i].source, block.rows[i].source);
            EXPECT_EQ(back.rows[i].destination, block.rows[i].destination);
        }
    }
}

TEST(RowBlockPacker, RefusesADamagedFrame)
{
    RowBlockPacker packer;
    const std::string packed = packer.Pack(BlockOf({"one", "two", "three"}));
    EXPECT_THROW(packer.Unpack("not a frame", 3), std::runtime_error);
    EXPECT_THROW(packer.Unpack(packed, 4), std::runtime_error);  // more rows than the frame holds
    // Two bytes cut from the end must be noticed even though the row count is right.
    EXPECT_THROW(packer.Unpack(packed.substr(0, packed.size() - 2), 3), std::runtime_error);
}

}  // namespace
