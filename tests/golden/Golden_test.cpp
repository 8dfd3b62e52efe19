// The golden list: every case of tests/golden/TESTLIST replayed through the real program and compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/Compress.h"
#include "tests/support/PcapWriter.h"
#include "tests/support/ProgramRun.h"
#include "platform/SystemInfo.h"
#include "tests/support/TempDir.h"

namespace {

// Runs each case named in TESTLIST through the program and compares exit status, standard output
// and file log with stored files. The list is read when the suite is instantiated, so each case
// becomes a test of its own. The test body writes the settings and a capture built from the case's
// text into a temporary folder, then starts the program on them. With HALVERN_GOLDEN_BLESS set to
// 1 it stores the output and log as the new expectation instead of comparing.
const std::filesystem::path kGoldenDir = std::filesystem::path(HALVERN_SOURCE_DIR) / "tests" / "golden";

struct GoldenCase {
    std::string name;
    std::vector<std::string> settings;  // "Name=Value" lines added to the run's settings
};

// Words are split at white space, so a setting cannot contain a space: "dns A=1 B=2" gives the
// case dns with two settings. A list that cannot be opened gives no cases.
std::vector<GoldenCase> ReadTestList()
{
    std::vector<GoldenCase> cases;
    std::ifstream in(kGoldenDir / "TESTLIST");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        GoldenCase c;
        // A blank line fails the extraction, which also keeps the test for '#' from looking at an
        // empty name.
        if (!(words >> c.name) || c.name[0] == '#')
            continue;
        for (std::string setting; words >> setting;)
            c.settings.push_back(setting);
        cases.push_back(std::move(c));
    }
    return cases;
}

// How a case's capture reaches the program.
struct CaseCapture {
    std::string bytes;
    bool standardInput = false;  // "input stdin": through a pipe as `--replay -`
};

// The capture file that a .case text describes: "link N", "format pcapng", then "record S U [L]"
// lines (seconds, sub-second field, the length on the wire when the record was cut short), each
// followed by the record's bytes in hex. Or "file", followed by the whole file's bytes in hex.
// "compress gzip" or "compress zstd" compresses the file; "input stdin" feeds it on standard
// input. '#' starts a comment line.
CaseCapture CaptureFromCase(const std::string& text)
{
    std::istringstream in(text);
    std::uint32_t link = 0;
    PcapWriter::Format format = PcapWriter::Format::Pcap;
    CaseCapture capture;
    bool wholeFile = false;
    std::string compression;
    struct Record {
        std::uint64_t seconds = 0;
        std::uint32_t microseconds = 0, originalLength = 0;
        std::string bytes;
    };
    std::vector<Record> records;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        if (word == "link") {
            words >> link;
        } else if (word == "format") {
            words >> word;
            // A word other than pcapng selects classic pcap.
            format = word == "pcapng" ? PcapWriter::Format::PcapNg : PcapWriter::Format::Pcap;
        } else if (word == "file") {
            wholeFile = true;
        } else if (word == "compress") {
            words >> compression;
        } else if (word == "input") {
            words >> word;
            capture.standardInput = word == "stdin";
        } else if (word == "record") {
            Record record;
            words >> record.seconds >> record.microseconds;
            // The third number is optional; without it the record passes zero to the writer.
            if (!(words >> record.originalLength))
                record.originalLength = 0;
            records.push_back(record);
        } else {
            // Hex needs a place to go, so a "record" or "file" line has to come first. After
            // "file" the bytes go to the whole file, even when records exist.
            if (records.empty() && !wholeFile)
                throw std::runtime_error("hex bytes before the first record line: " + line);
            // The first word was already read as a possible keyword, hence the do loop. Each word
            // is one byte: "0a ff" appends 0x0A and 0xFF, and std::stoul throws on a word that
            // does not start as a number.
            std::string& to = wholeFile ? capture.bytes : records.back().bytes;
            do
                to.push_back(static_cast<char>(std::stoul(word, nullptr, 16)));
            while (words >> word);
        }
    }
    if (!wholeFile) {
        // The writer is built after the whole text is read, so "link" and "format" count wherever
        // they stand.
        PcapWriter writer(link, format);
        for (const Record& record : records)
            writer.Add(record.bytes, record.seconds, record.microseconds, record.originalLength);
        capture.bytes = writer.Bytes();
    }
    // Compression comes last and covers the finished file, whether built from records or given in
    // hex. A misspelt name throws instead of running the case uncompressed.
    if (compression == "gzip")
        capture.bytes = GzipBytes(capture.bytes);
    else if (compression == "zstd")
        capture.bytes = ZstdBytes(capture.bytes);
    else if (!compression.empty())
        throw std::runtime_error("unknown compression: " + compression);
    return capture;
}

std::string ReadIfPresent(const std::filesystem::path& path)
{
    // Absent and empty look the same to the caller, so a run without a log matches a case without
    // a .log file.
    return std::filesystem::exists(path) ? ReadFileBytes(path) : std::string();
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, ReplayListsTheExpectedRowsAndLog)
{
    const GoldenCase& c = GetParam();
    TempDir dir;
    std::string settings = "[Halvern]\r\nAutoDNSResolve=FALSE\r\nTempFile=FALSE\r\nVersion=" + KernelVersionText() + "\r\n";
    for (const std::string& line : c.settings)
        settings += line + "\r\n";
    WriteFileBytes(dir / "settings.ini", settings);
    const CaseCapture capture = CaptureFromCase(ReadFileBytes(kGoldenDir / (c.name + ".case")));
    WriteFileBytes(dir / "capture", capture.bytes);

    ProgramRun run(dir.Path(), dir / "settings.ini", dir.Path());
    // A fixed zone keeps local times in the output the same on each machine.
    run.environment = {{"TZ", "UTC"}};
    if (capture.standardInput)
        run.input = capture.bytes;
    const ProgramRunResult result = RunProgram(run, {"--headless", "--replay", capture.standardInput ? "-" : "capture"});
    const std::string log = ReadIfPresent(dir / "Resource" / "FileLog.txt");

    // Only the value "1" rewrites, and only .out and a log that is not empty; .status and .err are
    // not touched. GTEST_SKIP returns here, before the comparisons.
    if (const char* bless = std::getenv("HALVERN_GOLDEN_BLESS"); bless != nullptr && std::string(bless) == "1") {
        WriteFileBytes(kGoldenDir / (c.name + ".out"), result.out);
        if (!log.empty())
            WriteFileBytes(kGoldenDir / (c.name + ".log"), log);
        GTEST_SKIP() << "expected files of " << c.name << " rewritten";
    }
    // Without a .status file the program must exit with 0.
    const std::string status = ReadIfPresent(kGoldenDir / (c.name + ".status"));
    EXPECT_EQ(result.status, status.empty() ? 0 : std::stoi(status)) << result.err;
    EXPECT_EQ(result.out, ReadFileBytes(kGoldenDir / (c.name + ".out")));
    EXPECT_EQ(log, ReadIfPresent(kGoldenDir / (c.name + ".log")));
    // Each line of .err has to occur somewhere in standard error, in whatever order; further
    // output there is accepted.
    std::istringstream errLines(ReadIfPresent(kGoldenDir / (c.name + ".err")));
    for (std::string line; std::getline(errLines, line);)
        EXPECT_NE(result.err.find(line), std::string::npos) << "standard error lacks: " << line << "\n" << result.err;
}

INSTANTIATE_TEST_SUITE_P(List, Golden, ::testing::ValuesIn(ReadTestList()),
                         [](const ::testing::TestParamInfo<GoldenCase>& testCase) {
                             // GoogleTest allows only letters, digits and underscores in the name.
                             // "a-b" becomes "a_b", and so would "a.b"; since duplicates are
                             // rejected, case names must differ in more than punctuation.
                             std::string name;
                             for (char ch : testCase.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
