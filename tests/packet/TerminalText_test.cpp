// Tests of the terminal escaping: the word-at-a-time scan for every byte at every place, and the log's TAB rule.
#include <gtest/gtest.h>

#include <string>

#include "packet/TerminalText.h"

TEST(TerminalText, TheScanFindsEveryByteThatNeedsEscapingAtEveryPlace)
{
    for (std::size_t size = 1; size <= 24; ++size) {
        for (std::size_t at = 0; at < size; ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string text(size, 'a');
                text[at] = static_cast<char>(byte);
                const bool needs = byte < 0x20 || byte >= 0x7F;
                ASSERT_EQ(MayNeedEscaping(text), needs) << "byte " << byte << " at " << at << " of " << size;
                if (!needs) {
                    std::string out;
                    AppendEscaped(out, text);
                    ASSERT_EQ(out, text);
                }
            }
        }
    }
    // Printable neighbours of the limits, which a borrow in the scan could take for controls.
    EXPECT_FALSE(MayNeedEscaping(" ~ ~ ~ ~ ~ ~ ~ ~ ~ ~"));
    EXPECT_FALSE(MayNeedEscaping(std::string(64, '~') + std::string(64, ' ')));
}

TEST(TerminalText, TheLogKeepsTabsAndEscapesEverythingElse)
{
    std::string out = "kept: ";
    AppendEscaped(out, "Type (8)\tCode (0)\n\x1b[1m\xc2\x85", KeepTab::Yes);
    EXPECT_EQ(out, "kept: Type (8)\tCode (0)\\x0a\\x1b[1m\\xc2\\x85");
    out.clear();
    AppendEscaped(out, "a\tb", KeepTab::No);
    EXPECT_EQ(out, "a\\x09b");
}
