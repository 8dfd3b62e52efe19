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

TEST(HeadlessPrinter, MakesEveryTabAndLineBreakInATextASpaceWhereverItFalls)
{
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"\t", " "},
        {"a\tb\nc\rd", "a b c d"},
        {"1234567\t", "1234567 "},          // the last byte of the first eight
        {"12345678\t", "12345678 "},        // the first byte after eight
        {"123456789012345\n", "123456789012345 "},
        {"\x0b\x0c\x0e\x1f\x7f\x80\xff", "\x0b\x0c\x0e\x1f\x7f\x80\xff"},  // other bytes stay
        {"\x01\x08\x09\x0a\x0d", "\x01\x08   "},
        {std::string(40, 'x') + "\r\n", std::string(40, 'x') + "  "},
        {"\t" + std::string(100000, 'y') + "\t", " " + std::string(100000, 'y') + " "},  // longer than a block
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
        printer.AppendRow(RowTexts{"a\tb", "c\nd", "e\rf", "12345678\t", "x"}, true, {});
        expected += std::to_string(number + 1) + "\ta b\tc d\te f\t12345678 \tx\n";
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
