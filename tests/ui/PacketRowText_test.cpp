// Tests of the texts built from a row: protocol number, copy line, context menu items.
#include <gtest/gtest.h>

#include "ui/main/PacketRowText.h"

namespace {

// Checks a number parser and two text builders against exact outputs for literal inputs, so no
// window or list model is needed. The parser and the menu builder run through case tables whose
// loops go on after a failed check, so one run shows all failing cases.
TEST(ProtocolNumberOfColumnTest, ReadsTheNumberAfterTheLastSlashLikeAtoi)
{
    struct Case {
        const char* text;
        int expected;
    };
    // Without a slash the whole text is parsed, so "17" gives 17 and "TCP" gives 0. "UDP/ 17x"
    // gives 17 because leading blanks are skipped and parsing stops at the first non-digit. A
    // number too large for an int is capped at 2147483647 instead of wrapping.
    const Case cases[] = {{"TCP/6", 6},      {"ICMP/1", 1},        {"a/b/17", 17}, {"17", 17},
                          {"UDP/ 17x", 17},  {"X/-3", -3},         {"X/+4", 4},    {"X/", 0},
                          {"X/abc", 0},      {"", 0},              {"TCP", 0},     {"Y/\t 9", 9},
                          {"Z/99999999999", 2147483647}};
    for (const Case& c : cases)
        EXPECT_EQ(ProtocolNumberOfColumn(c.text), c.expected) << '"' << c.text << '"';
}

TEST(CopyLineTest, NamesEveryColumnWithItsTextAndNoLineBreak)
{
    const RowColumns row = {"3", "14:03:59/21.12.2004", "TCP/6", "host.example", "10.0.0.2", "80 -> 1024"};
    EXPECT_EQ(CopyLine(row),
              "Packet Num.(3), Time/Date(14:03:59/21.12.2004), Prt./Num.(TCP/6), Src. IP(host.example), "
              "Dst. IP(10.0.0.2), Other(80 -> 1024)");
}

TEST(BuildContextMenuTextsTest, CoversTheCatalogueCases)
{
    struct Case {
        const char* description;
        const char* rfc;
        const char* url;
        const char* rfcText;
        bool rfcEnabled;
        const char* urlText;
        bool urlEnabled;
    };
    // The RFC item is disabled only when description and RFC number are both empty. With a number
    // alone the text keeps the joining blank, hence " RFC: 793" with a space in front.
    const Case cases[] = {
        {"", "", "", "(No Information)", false, "(NO URL)", false},
        {"Transmission Control", "", "", "Transmission Control", true, "(NO URL)", false},
        {"Transmission Control", "793", "http://x.example/793", "Transmission Control RFC: 793", true,
         "URL: http://x.example/793", true},
        {"", "793", "", " RFC: 793", true, "(NO URL)", false},
        {"", "", "www.example.org", "(No Information)", false, "URL: www.example.org", true},
    };
    for (const Case& c : cases) {
        const ContextMenuTexts texts = BuildContextMenuTexts(c.description, c.rfc, c.url);
        EXPECT_EQ(texts.rfcText, c.rfcText);
        EXPECT_EQ(texts.rfcEnabled, c.rfcEnabled) << c.rfcText;
        EXPECT_EQ(texts.urlText, c.urlText);
        EXPECT_EQ(texts.urlEnabled, c.urlEnabled) << c.urlText;
    }
}

}  // namespace
