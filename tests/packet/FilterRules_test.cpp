// Tests of the rule files: field files, text rule, line handling and HexText.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "packet/FilterRules.h"
#include "tests/support/ParamName.h"
#include "tests/support/TempDir.h"

namespace {

// File names with the comment line that stands in each. The tests also use this list to write or
// remove the files one by one.
const std::vector<std::pair<std::string, std::string>> kRuleFiles = {
    {"protocol.txt", "// Check 'Protocol'"},          {"src_ip.txt", "// Check 'Source IP'"},
    {"src_port.txt", "// Check 'Source Port'"},       {"dest_ip.txt", "// Check 'Destination IP'"},
    {"dest_port.txt", "// Check 'Destination Port'"}, {"text.txt", "// Look for 'Text' into the buffer"},
};

// Fields of a TCP datagram between two fixed addresses. The order is protocol, source address,
// source port, destination address, destination port.
FilterFields Tcp(const std::string& sourcePort, const std::string& destinationPort)
{
    return {"6", "192.168.0.1", sourcePort, "10.0.0.1", destinationPort};
}

// A datagram without ports, for rules that meet an empty field.
const FilterFields kIcmp{"1", "192.168.0.1", "", "10.0.0.1", ""};

// Gives each test an empty rule folder. The rule functions take bare file names, so the working
// directory decides which files they read.
class FilterRulesTest : public ::testing::Test {
protected:
    FilterRulesTest() : m_cwd(m_dir.Path()) { std::filesystem::create_directories(m_dir / "Resource/Filter"); }

    std::filesystem::path RulePath(const std::string& file) const { return m_dir / "Resource/Filter" / file; }

    // Writes a rule file the way the Filter page did before the header named the program: three
    // comments, an empty line, the values, an empty line. Such stored files must still read.
    void WriteRules(const std::string& file, const std::vector<std::string>& values) const
    {
        // Two comment lines; the third depends on the file and comes from kRuleFiles.
        std::string bytes = "// Filter Rules\r\n// Dravonel - ./qzrt\r\n";
        for (const auto& [name, comment] : kRuleFiles)
            if (name == file)
                bytes += comment + "\r\n";
        // Empty lines before and after the values must not count as values.
        bytes += "\r\n";
        for (const std::string& value : values)
            bytes += value + "\r\n";
        bytes += "\r\n";
        WriteFileBytes(RulePath(file), bytes);
    }

    // Writes six files without values, a state that accepts every datagram. Tests start from it
    // and change one file, so that file alone decides.
    void WriteAllEmpty() const
    {
        for (const auto& [name, comment] : kRuleFiles)
            WriteRules(name, {});
    }

    TempDir m_dir;
    ScopedWorkingDirectory m_cwd;
};

TEST_F(FilterRulesTest, NoRuleFilesRejects)
{
    EXPECT_FALSE(ApplyFilter(Tcp("80", "1024"), "GET"));
    // A missing file gives 0, the same result as a value that is not listed.
    EXPECT_EQ(CheckRuleFile("protocol.txt", "6"), 0);
}

TEST_F(FilterRulesTest, EmptyListsAcceptEverything)
{
    WriteAllEmpty();
    EXPECT_TRUE(ApplyFilter(Tcp("80", "1024"), "GET"));
    // An empty field passes too when its list has no values.
    EXPECT_TRUE(ApplyFilter(kIcmp, ""));
}

TEST_F(FilterRulesTest, EachMissingFieldFileRejects)
{
    for (const auto& [missing, comment] : kRuleFiles) {
        // text.txt is the exception: without it nothing is searched and the datagram passes, as
        // tested further down.
        if (missing == "text.txt")
            continue;
        // Restores the file removed in the round before, so exactly one is missing each time.
        WriteAllEmpty();
        std::filesystem::remove(RulePath(missing));
        EXPECT_FALSE(ApplyFilter(Tcp("80", "1024"), "x")) << missing;
    }
}

// One rule file with its values, the fields tested against it and the expected decision.
struct FieldCase {
    const char* file;
    std::vector<std::string> values;
    FilterFields fields;
    bool accepted;
};

class FieldRuleTest : public FilterRulesTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldRuleTest, ValuesAreWholeExactLines)
{
    WriteAllEmpty();
    // Replaces one of the empty files. The payload text plays no part, because text.txt stays
    // without values.
    WriteRules(GetParam().file, GetParam().values);
    EXPECT_EQ(ApplyFilter(GetParam().fields, "payload"), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldRuleTest,
    ::testing::Values(FieldCase{"protocol.txt", {"6", "17"}, Tcp("1", "2"), true},
                      FieldCase{"protocol.txt", {"6", "17"}, {"17", "1.2.3.4", "53", "5.6.7.8", "53"}, true},
                      FieldCase{"protocol.txt", {"6", "17"}, kIcmp, false},
                      FieldCase{"src_port.txt", {"80"}, Tcp("80", "1024"), true},
                      FieldCase{"src_port.txt", {"80"}, Tcp("8080", "80"), false},
                      FieldCase{"src_port.txt", {"80"}, kIcmp, false},
                      FieldCase{"dest_port.txt", {"1024"}, Tcp("80", "1024"), true},
                      FieldCase{"src_ip.txt", {"192.168.0.1"}, Tcp("1", "2"), true},
                      FieldCase{"src_ip.txt", {"192.168.0.10"}, Tcp("1", "2"), false},
                      FieldCase{"dest_ip.txt", {"10.0.0.1"}, Tcp("1", "2"), true},
                      FieldCase{"dest_ip.txt", {"10.0.0.11", "10.0.0"}, Tcp("1", "2"), false},
                      FieldCase{"protocol.txt", {"6 "}, Tcp("1", "2"), false},
                      FieldCase{"protocol.txt", {" 6"}, Tcp("1", "2"), false},
                      FieldCase{"protocol.txt", {"(Empty)"}, kIcmp, true},
                      FieldCase{"protocol.txt", {"(empty)"}, kIcmp, false},
                      FieldCase{"protocol.txt", {"//6"}, kIcmp, true}),
    [](const ::testing::TestParamInfo<FieldCase>& tested) {
        // Gives a text such as protocol.txt 6 17 accepts, which ParamName turns into the test name
        // together with the index.
        std::string text = tested.param.file;
        for (const std::string& value : tested.param.values)
            text += " " + value;
        return ParamName(tested.index, text + (tested.param.accepted ? " accepts" : " rejects"));
    });

TEST_F(FilterRulesTest, LineEndsLfCrLfAndExtraCrs)
{
    // The last value has no line end and must still be read.
    WriteFileBytes(RulePath("protocol.txt"), "// c\n6\n17");
    EXPECT_EQ(CheckRuleFile("protocol.txt", "6"), 1);
    EXPECT_EQ(CheckRuleFile("protocol.txt", "17"), 1);
    // A file that went through a text-mode writer twice ends its lines with CR CR LF.
    WriteFileBytes(RulePath("protocol.txt"), "6\r\r\n17\r\n");
    EXPECT_EQ(CheckRuleFile("protocol.txt", "6"), 1);
    EXPECT_EQ(CheckRuleFile("protocol.txt", "17"), 1);
    // The extra CR belongs to the line end, not to the value, so a field that ends in CR finds no
    // match.
    EXPECT_EQ(CheckRuleFile("protocol.txt", "6\r"), 0);
    // Empty lines before the word do not hide it.
    WriteFileBytes(RulePath("protocol.txt"), "\r\n\n(Empty)\r\n");
    EXPECT_EQ(CheckRuleFile("protocol.txt", "anything"), 1);
}

// On Linux a folder can be opened for reading and fails only at the read. That failure must not
// pass for an empty list, which would accept everything.
TEST_F(FilterRulesTest, AFolderInPlaceOfAFieldFileRejects)
{
    WriteAllEmpty();
    std::filesystem::remove(RulePath("dest_ip.txt"));
    std::filesystem::create_directory(RulePath("dest_ip.txt"));
    EXPECT_EQ(CheckRuleFile("dest_ip.txt", "10.0.0.1"), 0);
    EXPECT_FALSE(ApplyFilter(Tcp("80", "1024"), "GET"));
}

TEST_F(FilterRulesTest, LongLinesAreReadWhole)
{
    // 150,001 characters, longer than a fixed line buffer is likely to be.
    const std::string longValue = std::string(150000, 'a') + "b";
    WriteFileBytes(RulePath("src_ip.txt"), "x\r\n" + longValue + "\r\n");
    EXPECT_EQ(CheckRuleFile("src_ip.txt", longValue), 1);
    // Reading in pieces would let the start of the line match as a value of its own, and likewise
    // its last letter in the next check.
    EXPECT_EQ(CheckRuleFile("src_ip.txt", longValue.substr(0, 100000)), 0);
    EXPECT_EQ(CheckRuleFile("src_ip.txt", "b"), 0);
}

// Values for text.txt and the datagram bytes they are searched in.
struct TextCase {
    std::vector<std::string> values;
    std::string datagram;
    bool accepted;
};

class TextRuleTest : public FilterRulesTest, public ::testing::WithParamInterface<TextCase> {};

// The field files are empty and accept everything, so the outcome rests on the text search.
TEST_P(TextRuleTest, ValuesAreSearchedOnByteBoundaries)
{
    WriteAllEmpty();
    WriteRules("text.txt", GetParam().values);
    EXPECT_EQ(ApplyFilter(Tcp("80", "1024"), GetParam().datagram), GetParam().accepted);
}

// One value found is enough, and case matters. Bytes with a NUL need an explicit length, or the
// string would end there. In abcdf the search for abcde fails at the f, but the c and d already
// read begin cdf, so the search must fall back to that value and not start over after the
// mismatch.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRuleTest,
    ::testing::Values(TextCase{{"GET"}, std::string("\x45\0\0\x28GET /", 9), true},
                      TextCase{{"GET"}, "GE T", false},
                      TextCase{{"\x14"}, "\x41\x4A", false},  // 414A holds 14 only across a byte boundary
                      TextCase{{"\x14"}, "\x41\x14", true},
                      TextCase{{"POST", "GET"}, "xxGET", true},
                      TextCase{{"get"}, "GET", false},
                      TextCase{{std::string("\0\x01", 2)}, std::string("a\0\x01z", 4), true},
                      TextCase{{"(Empty)"}, "nothing", true},
                      TextCase{{"TOOLONG"}, "TOO", false},
                      // Overlapping values, a value that is a prefix of another, empty lines between
                      // values: the search of all values at once gives what each value's own search gave.
                      TextCase{{"ab", "bc", "abc"}, "xbcx", true},
                      TextCase{{"ab", "bc", "abc"}, "xacbx", false},
                      TextCase{{"abc", "bcd"}, "abbcd", true},
                      TextCase{{"abcde", "", "cdf"}, "abcdf", true},
                      TextCase{{"abcde", "", "bcx"}, "abcdx", false},
                      TextCase{{"pre", "prefix"}, "prefi", true},
                      TextCase{{"prefix", "", "pref"}, "xpre", false},
                      TextCase{{"", ""}, "nothing", true},  // only empty lines: no values
                      TextCase{{"Get", "gET"}, "GET get", false}),
    [](const ::testing::TestParamInfo<TextCase>& tested) {
        std::string text;
        for (const std::string& value : tested.param.values)
            text += value + " ";
        // Includes the datagram text, because several cases use the same values.
        return ParamName(tested.index, text + (tested.param.accepted ? "found in " : "not found in ") + tested.param.datagram);
    });

TEST_F(FilterRulesTest, MissingTextFileAccepts)
{
    WriteAllEmpty();
    std::filesystem::remove(RulePath("text.txt"));
    EXPECT_TRUE(ApplyFilter(kIcmp, "anything"));
}

// The text rule can only narrow the choice: protocol 6 is not in the list, so finding GET does not
// help.
TEST_F(FilterRulesTest, TextHitDoesNotRescueFieldRejection)
{
    WriteAllEmpty();
    WriteRules("protocol.txt", {"17"});
    WriteRules("text.txt", {"GET"});
    EXPECT_FALSE(ApplyFilter(Tcp("80", "1024"), "GET /index.html"));
}

TEST_F(FilterRulesTest, LongTextValueIsFoundWhole)
{
    WriteAllEmpty();
    const std::string value(120000, 'q');
    WriteRules("text.txt", {value});
    EXPECT_TRUE(ApplyFilter(kIcmp, "<" + value + ">"));
    // One letter short of the value, so a search that compares only its beginning would wrongly
    // accept this.
    EXPECT_FALSE(ApplyFilter(kIcmp, value.substr(1)));
}

TEST(HexTextTest, TwoUppercaseDigitsPerByte)
{
    EXPECT_EQ(HexText("GET"), "474554");
    // Starts with a NUL, hence the explicit length. Bytes from 80 up must still give two digits,
    // even where char is signed.
    EXPECT_EQ(HexText(std::string("\0\x0a\xab\xff", 4)), "000AABFF");
    EXPECT_EQ(HexText(""), "");
    // The largest length an IPv4 datagram can have; two digits per byte make 131,070.
    const std::string largest(65535, '\x5a');
    const std::string hex = HexText(largest);
    EXPECT_EQ(hex.size(), 131070U);
    EXPECT_EQ(hex.find_first_not_of("5A"), std::string::npos);
}

}  // namespace
