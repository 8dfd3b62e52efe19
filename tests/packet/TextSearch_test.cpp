// Tests of the multi-pattern search: overlapping values, prefixes, case, every byte, and a brute-force comparison.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "packet/TextSearch.h"

namespace {

// The plain answer: some value occurs in text.
bool NaiveFindsAny(const std::vector<std::string>& values, std::string_view text)
{
    for (const std::string& value : values)
        if (text.find(value) != std::string_view::npos)
            return true;
    return false;
}

struct SearchCase {
    std::vector<std::string> values;
    std::string text;
    bool found;
};

}  // namespace

TEST(TextSearch, OverlappingValuesPrefixesAndCase)
{
    const std::vector<SearchCase> cases = {
        {{"ab", "bc", "abc"}, "xabx", true},
        {{"ab", "bc", "abc"}, "xbcx", true},
        {{"ab", "bc", "abc"}, "xacbx", false},
        {{"abc", "bcd"}, "abbcd", true},      // the failure link of "ab" + "b" must lead to "b" of "bcd"
        {{"abc", "bcd"}, "abbc", false},
        {{"abcd", "bc"}, "abce", true},       // a value inside another, found before the longer one ends
        {{"abcd", "cdx"}, "abcdx", true},
        {{"abcde", "bcx"}, "abcdx", false},   // the walk down "abcd" then fails; "bcx" does not occur
        {{"abcde", "cdf"}, "abcdf", true},    // failure from "abcd" to "cd", then "f"
        {{"aaab"}, "aaaab", true},            // a run of the first byte
        {{"aaab"}, "aaaa", false},
        {{"GET", "get"}, "Get /", false},     // bytes compared exactly: case matters
        {{"GET"}, "xxGET", true},
        {{"get"}, "GET", false},
        {{"pre", "prefix"}, "prefi", true},   // the shorter value decides
        {{"prefix", "pre"}, "xpr", false},
        {{"prefix"}, "prefi", false},
        {{"x"}, "", false},
        {{"abc"}, "ab", false},               // the text ends inside the value
        {{std::string("\0\x01", 2)}, std::string("a\0\x01", 3), true},
        {{std::string("\0\x01", 2)}, std::string("a\0\x02", 3), false},
        {{"\xff\xfe", "\x80"}, "a\xff\xfe", true},
        {{"\xff\xfe"}, "a\xfe\xff", false},
        {{"same", "same"}, "the same", true},
        {{""}, "anything", true},              // an empty value occurs everywhere, as find("") does
        {{""}, "", true},
        {{}, "anything", false},
    };
    for (const SearchCase& c : cases) {
        const TextSearch search(c.values);
        EXPECT_EQ(search.FindsAny(c.text), c.found) << "text \"" << c.text << "\", first value \""
                                                    << (c.values.empty() ? "" : c.values[0]) << "\"";
        EXPECT_EQ(NaiveFindsAny(c.values, c.text), c.found) << "the table itself: " << c.text;
    }
}

TEST(TextSearch, AgreesWithTheByteSearchOnRandomValuesAndTexts)
{
    // Small alphabets make overlaps, shared prefixes and suffixes that are prefixes common.
    std::mt19937 random(7);
    for (const int alphabet : {2, 3, 26, 256}) {
        for (int round = 0; round < 200; ++round) {
            std::vector<std::string> values(1 + random() % 12);
            for (std::string& value : values) {
                value.resize(1 + random() % 6);
                for (char& c : value)
                    c = static_cast<char>(alphabet == 256 ? random() % 256 : 'a' + random() % alphabet);
            }
            const TextSearch search(values);
            for (int t = 0; t < 20; ++t) {
                std::string text(random() % 40, '\0');
                for (char& c : text)
                    c = static_cast<char>(alphabet == 256 ? random() % 256 : 'a' + random() % (alphabet + 1));
                ASSERT_EQ(search.FindsAny(text), NaiveFindsAny(values, text))
                    << "alphabet " << alphabet << " round " << round << " text " << text;
            }
        }
    }
}

TEST(TextSearch, EveryByteValueAndManyValuesBeyondTheDenseRows)
{
    // All 256 bytes in the values (no class for unused bytes), and enough states that the deep
    // ones step through their children and failure links.
    std::vector<std::string> values;
    for (int b = 0; b < 256; ++b)
        values.push_back(std::string(1, static_cast<char>(b)) + "\x01\x02");
    std::mt19937 random(11);
    for (int i = 0; i < 60'000; ++i) {
        std::string value(8 + random() % 8, '\0');
        for (char& c : value)
            c = static_cast<char>(random() % 256);
        values.push_back(value);
    }
    const TextSearch search(values);
    EXPECT_GT(search.States(), (std::size_t{1} << 22) / 256) << "some states are past the dense rows";
    for (int t = 0; t < 300; ++t) {
        std::string text(200, '\0');
        for (char& c : text)
            c = static_cast<char>(random() % 256);
        if (t % 3 == 0) {
            const std::string& planted = values[random() % values.size()];
            text.replace(random() % (text.size() - planted.size()), planted.size(), planted);
        }
        ASSERT_EQ(search.FindsAny(text), NaiveFindsAny(values, text)) << "text " << t;
    }
}
