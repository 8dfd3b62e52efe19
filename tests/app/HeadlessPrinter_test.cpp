// The headless printer: one TAB-separated line per row, breaks inside texts made spaces, the row limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/HeadlessPrinter.h"

namespace {

// Everything printed to a memory stream.
class Printed {
public:
    Printed() : m_file(::open_memstream(&m_data, &m_size)) {}
    ~Printed()
    {
        std::fclose(m_file);
        std::free(m_data);
    }
    std::FILE* File() { return m_file; }
    std::string Text()
    {
        std::fflush(m_file);
        return std::string(m_data, m_size);
    }

private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file;
};

struct Case {
    std::string other;
    std::string shown;
};

TEST(HeadlessPrinter, EscapesControlsC1AndInvalidUtf8WhereverTheyFallAndKeepsUtf8Text)
{
    // A row stays one line of six TAB-separated fields, and nothing a sender put in a text
    // reaches the terminal as a control: an escape sequence prints as its bytes.
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"\t", "\\x09"},
        {"a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
        {"1234567\t", "1234567\\x09"},    // the last byte of the first eight
        {"12345678\t", "12345678\\x09"},  // the first byte after eight
        {"123456789012345\n", "123456789012345\\x0a"},
        {"\x1b]0;owned\x07\x1b[2J", "\\x1b]0;owned\\x07\\x1b[2J"},  // title and clear-screen sequences
        {"\x01\x0b\x0c\x0e\x1f\x7f", "\\x01\\x0b\\x0c\\x0e\\x1f\\x7f"},
        {"x\x9b" "31m", "x\\x9b" "31m"},            // C1 CSI as a raw byte
        {"x\xc2\x9b" "31m", "x\\xc2\\x9b" "31m"},  // and as UTF-8 (U+009B)
        {"b\xc3\xbc" "cher.example", "b\xc3\xbc" "cher.example"},  // a UTF-8 host name stays
        {"\xe4\xbe\x8b\xe3\x81\x88.jp \xf0\x9f\x98\x80 \xc2\xa0", "\xe4\xbe\x8b\xe3\x81\x88.jp \xf0\x9f\x98\x80 \xc2\xa0"},
        {"\xc0\xaf \xed\xa0\x80 \xf5\x80\x80\x80 \xff", "\\xc0\\xaf \\xed\\xa0\\x80 \\xf5\\x80\\x80\\x80 \\xff"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},      // a sequence the text ends inside
        {std::string(40, 'x') + "\r\n", std::string(40, 'x') + "\\x0d\\x0a"},
        {"\x1b" + std::string(100000, 'y') + "\x1b", "\\x1b" + std::string(100000, 'y') + "\\x1b"},  // longer than a block
        {"after the long one", "after the long one"},
    };
    Printed out;
    std::string expected;
    {
        HeadlessPrinter printer(out.File(), std::nullopt);
        std::uint64_t number = 0;
        for (const Case& c : cases) {
            ++number;
            EXPECT_EQ(printer.AppendRow(RowTexts{"12:00:00/01.01.2024", "UDP/17", "10.0.0.1", "10.0.0.2", c.other},
                                        true, {}),
                      number);
            expected += std::to_string(number) + "\t12:00:00/01.01.2024\tUDP/17\t10.0.0.1\t10.0.0.2\t" + c.shown + "\n";
        }
        // The same in the other columns.
        printer.AppendRow(RowTexts{"a\tb", "c\nd", "e\rf", "12345678\x1b", "\xff"}, true, {});
        expected += std::to_string(number + 1) + "\ta\\x09b\tc\\x0ad\te\\x0df\t12345678\\x1b\t\\xff\n";
    }
    EXPECT_EQ(out.Text(), expected);
}

TEST(HeadlessPrinter, StopsAtTheLimitAndSaysItIsDone)
{
    Printed out;
    HeadlessPrinter printer(out.File(), 2);
    int numbered = 0;
    const RowTexts row{"t", "p", "s", "d", "o"};
    for (int i = 0; i < 4; ++i)
        printer.AppendRow(row, true, [&](std::uint64_t) { ++numbered; });
    EXPECT_EQ(numbered, 2);
    EXPECT_TRUE(printer.WaitDone(0));
    EXPECT_EQ(printer.Rows(), 2u);
    EXPECT_EQ(out.Text(), "1\tt\tp\ts\td\to\n2\tt\tp\ts\td\to\n");
}

}  // namespace
