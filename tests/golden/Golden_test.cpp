// The golden list: every case of tests/golden/TESTLIST replayed through the real program and compared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/PcapWriter.h"
#include "tests/support/ProgramRun.h"
#include "platform/SystemInfo.h"
#include "tests/support/TempDir.h"

namespace {

const std::filesystem::path kGoldenDir = std::filesystem::path(HALVERN_SOURCE_DIR) / "tests" / "golden";

struct GoldenCase {
    std::string name;
    std::vector<std::string> settings;  // "Name=Value" lines added to the run's settings
};

std::vector<GoldenCase> ReadTestList()
{
    std::vector<GoldenCase> cases;
    std::ifstream in(kGoldenDir / "TESTLIST");
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        GoldenCase c;
        if (!(words >> c.name) || c.name[0] == '#')
            continue;
        for (std::string setting; words >> setting;)
            c.settings.push_back(setting);
        cases.push_back(std::move(c));
    }
    return cases;
}

// The capture file that a .case text describes: "link N", "format pcapng", then "record S U [L]"
// lines (seconds, sub-second field, the length on the wire when the record was cut short), each
// followed by the record's bytes in hex; '#' starts a comment line.
std::string CaptureFromCase(const std::string& text)
{
    std::istringstream in(text);
    std::uint32_t link = 0;
    PcapWriter::Format format = PcapWriter::Format::Pcap;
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
            format = word == "pcapng" ? PcapWriter::Format::PcapNg : PcapWriter::Format::Pcap;
        } else if (word == "record") {
            Record record;
            words >> record.seconds >> record.microseconds;
            if (!(words >> record.originalLength))
                record.originalLength = 0;
            records.push_back(record);
        } else {
            if (records.empty())
                throw std::runtime_error("hex bytes before the first record line: " + line);
            do
                records.back().bytes.push_back(static_cast<char>(std::stoul(word, nullptr, 16)));
            while (words >> word);
        }
    }
    PcapWriter writer(link, format);
    for (const Record& record : records)
        writer.Add(record.bytes, record.seconds, record.microseconds, record.originalLength);
    return writer.Bytes();
}

std::string ReadIfPresent(const std::filesystem::path& path)
{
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
    WriteFileBytes(dir / "capture", CaptureFromCase(ReadFileBytes(kGoldenDir / (c.name + ".case"))));

    ProgramRun run(dir.Path(), dir / "settings.ini", dir.Path());
    run.environment = {{"TZ", "UTC"}};
    const ProgramRunResult result = RunProgram(run, {"--headless", "--replay", "capture"});
    const std::string log = ReadIfPresent(dir / "Resource" / "FileLog.txt");

    if (const char* bless = std::getenv("HALVERN_GOLDEN_BLESS"); bless != nullptr && std::string(bless) == "1") {
        WriteFileBytes(kGoldenDir / (c.name + ".out"), result.out);
        if (!log.empty())
            WriteFileBytes(kGoldenDir / (c.name + ".log"), log);
        GTEST_SKIP() << "expected files of " << c.name << " rewritten";
    }
    const std::string status = ReadIfPresent(kGoldenDir / (c.name + ".status"));
    EXPECT_EQ(result.status, status.empty() ? 0 : std::stoi(status)) << result.err;
    EXPECT_EQ(result.out, ReadFileBytes(kGoldenDir / (c.name + ".out")));
    EXPECT_EQ(log, ReadIfPresent(kGoldenDir / (c.name + ".log")));
    std::istringstream errLines(ReadIfPresent(kGoldenDir / (c.name + ".err")));
    for (std::string line; std::getline(errLines, line);)
        EXPECT_NE(result.err.find(line), std::string::npos) << "standard error lacks: " << line << "\n" << result.err;
}

INSTANTIATE_TEST_SUITE_P(List, Golden, ::testing::ValuesIn(ReadTestList()),
                         [](const ::testing::TestParamInfo<GoldenCase>& testCase) {
                             std::string name;
                             for (char ch : testCase.param.name)
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });

}  // namespace
