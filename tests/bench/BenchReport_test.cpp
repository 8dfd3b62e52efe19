// The window's load report: percentiles, the report text, VmRSS parsing and the report of a real window run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "bench/probe/BenchReport.h"
#include "tests/support/Datagrams.h"
#include "bench/probe/LatencySamples.h"
#include "tests/support/PcapWriter.h"
#include "tests/support/ProgramRun.h"
#include "bench/probe/ResidentMemory.h"
#include "platform/SystemInfo.h"
#include "tests/support/TempDir.h"

namespace {

// "key: value" lines of a report as a map.
std::map<std::string, std::string> Fields(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Only the first ": " splits a line, so a value may contain another one. Lines without it
        // are passed over, and a repeated key keeps its last value.
        const std::size_t colon = line.find(": ");
        if (colon != std::string::npos)
            fields[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return fields;
}

TEST(LatencySamples, NearestRankPercentilesAndMax)
{
    // 37 and 100 share no factor, so i * 37 modulo 100 takes every value from 0 to 99 once and the
    // samples are 1 to 100 without repeats.
    LatencySamples samples;
    EXPECT_EQ(samples.Percentile(99), 0.0) << "no samples";
    // 1..100 in a shuffled order: the p-th percentile by nearest rank is p itself.
    for (int i = 0; i < 100; ++i)
        samples.Add(static_cast<double>((i * 37) % 100 + 1));
    samples.Add(-3.0);  // an early tick counts as on time
    ASSERT_EQ(samples.Count(), 101u);
    // The early tick was stored as 0, which makes 101 sorted samples: 0, 1, up to 100. The 50th
    // percentile has rank 50.5, rounded up to 51, and the 51st sample is 50; the 99th has rank
    // 99.99, so the 100th sample, 99.
    EXPECT_EQ(samples.Percentile(0), 0.0);
    EXPECT_EQ(samples.Percentile(50), 50.0);
    EXPECT_EQ(samples.Percentile(99), 99.0);
    EXPECT_EQ(samples.Percentile(100), 100.0);
    EXPECT_EQ(samples.Max(), 100.0);
}

TEST(LatencySamples, OneStallAmongManyOnTimeTicksShowsInTheMaxNotTheMedian)
{
    // With 200 samples, 99.5 percent is rank 199, the last of the on-time ticks, while 99.6
    // percent is 199.2 and rounds up to rank 200, the stall. The two checks pin the rounding at
    // this border.
    LatencySamples samples;
    for (int i = 0; i < 199; ++i)
        samples.Add(0.5);
    samples.Add(80.0);
    EXPECT_EQ(samples.Percentile(50), 0.5);
    EXPECT_EQ(samples.Percentile(99), 0.5);
    EXPECT_EQ(samples.Percentile(99.5), 0.5);
    EXPECT_EQ(samples.Percentile(99.6), 80.0);
    EXPECT_EQ(samples.Max(), 80.0);
}

TEST(BenchReport, RowsAndSecondsComeFirstAndRatesFollowFromThem)
{
    // The figures are picked for plain quotients: 1000 rows in 2 s give 500 per second. After the
    // first row, 999 rows remain for the 1 s left. The store takes 64000 / 1000 = 64 bytes per row
    // and memory grows by 100000 / 1000 = 100.
    BenchReport report;
    report.rows = 1000;
    report.seconds = 2.0;
    report.firstRowSeconds = 1.0;
    report.latencySamples = 7;
    report.latencyP99 = 12.25;
    report.storeBytes = 64000;
    report.residentBefore = 1'000'000;
    report.residentAfter = 1'100'000;
    const std::string text = BenchReportText(report);
    EXPECT_EQ(text.rfind("rows: 1000\nseconds: 2.000\n", 0), 0u) << text;
    const auto fields = Fields(text);
    EXPECT_EQ(fields.at("rows per second"), "500");
    EXPECT_EQ(fields.at("rows per second after the first row"), "999");
    EXPECT_EQ(fields.at("latency samples"), "7");
    // 12.25 lies exactly halfway between two one-digit results and goes to the even digit, hence
    // 12.2 and not 12.3.
    EXPECT_EQ(fields.at("latency p99 ms"), "12.2");
    EXPECT_EQ(fields.at("store bytes per row"), "64.0");
    EXPECT_EQ(fields.at("resident growth per row"), "100.0");
    EXPECT_EQ(fields.count("failed"), 0u);
    EXPECT_EQ(fields.count("dropped"), 0u) << "a replay has no dropped count";
    // A count of zero is not the same as no count: once set, the line appears even for 0.
    report.dropped = 0;
    EXPECT_EQ(Fields(BenchReportText(report)).at("dropped"), "0");
}

TEST(BenchReport, EmptyRunAndFailureStayOneLineEach)
{
    BenchReport report;
    report.failed = true;
    // The carriage return and the line feed each become a blank, which explains the two blanks
    // expected below. Left in, they would split the message and Fields would lose its second half.
    report.message = "cut short\r\nat byte 10";
    report.residentBefore = 5;  // no "after": no growth line
    const std::string text = BenchReportText(report);
    const auto fields = Fields(text);
    EXPECT_EQ(fields.at("rows"), "0");
    EXPECT_EQ(fields.count("rows per second"), 0u) << "no rate from zero seconds";
    EXPECT_EQ(fields.count("store bytes per row"), 0u) << "no division by zero rows";
    EXPECT_EQ(fields.count("resident growth per row"), 0u);
    EXPECT_EQ(fields.at("failed"), "cut short  at byte 10");
}

TEST(ResidentMemory, ReadsVmRssInKibibytes)
{
    struct Case {
        const char* status;
        std::optional<std::uint64_t> bytes;
    };
    // Zero is a real reading, while a missing line, a malformed number or a unit other than kB
    // yields no value. The VmHWM case makes sure that a similar key is not taken for VmRSS.
    const Case cases[] = {
        {"Name:\thalvern\nVmPeak:\t  900 kB\nVmRSS:\t  1234 kB\nRssAnon:\t 1 kB\n", 1234u * 1024},
        {"VmRSS:\t0 kB", 0u},
        {"Name:\thalvern\nVmHWM:\t 5 kB\n", std::nullopt},
        {"VmRSS:\t  12x kB\n", std::nullopt},
        {"VmRSS:\t  12 MB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResidentBytesFromStatus(c.status), c.bytes) << c.status;
    const auto own = ResidentBytes();
    ASSERT_TRUE(own.has_value());
    EXPECT_GT(*own, 0u);
}

// Runs the benchmark build's window (offscreen) on a replay with the report file set; returns the exit status.
int RunWindowReplay(const TempDir& dir, const std::string& capture)
{
    ProgramRun run(dir.Path(), dir / "settings.ini", dir.Path());
    run.program = "halvern-bench";
    run.environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"HALVERN_BENCH_REPORT", (dir / "report.txt").string()}};
    // The window closes by itself only when the report is done, so the limit bounds a run in which
    // that does not happen.
    run.timeLimitSeconds = 60;
    return RunProgram(run, {"--replay", capture}).status;
}

// SetUp only collects the datagrams. Each test writes the capture itself, because one needs it
// whole and the other cut short.
class BenchReportRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Name resolution off, so the run asks no resolver; the current version keeps these settings.
        WriteFileBytes(dir / "settings.ini", "[Halvern]\r\nAutoDNSResolve=FALSE\r\nTempFile=FALSE\r\nLogging=FALSE\r\n"
                                             "Version=" + KernelVersionText() + "\r\n");
        for (int i = 0; i < 5; ++i)
            writer.Add(MakeIpv4(17, "10.2.0.1", "10.2.0." + std::to_string(i + 2), 28), 1071964800u + static_cast<std::uint32_t>(i));
    }
    TempDir dir;
    // Braces are needed here, as a default member initializer cannot use parentheses.
    PcapWriter writer{101};  // raw IPv4
};

TEST_F(BenchReportRun, WindowWritesTheReportOnceTheReplayIsListedAndCloses)
{
    writer.Write(dir / "five.pcap");
    ASSERT_EQ(RunWindowReplay(dir, "five.pcap"), 0);
    const auto fields = Fields(ReadFileBytes(dir / "report.txt"));
    // The key is asserted first because at() throws on a missing one, and the failure would then
    // not name the count.
    ASSERT_EQ(fields.count("rows"), 1u);
    EXPECT_EQ(fields.at("rows"), "5");
    ASSERT_EQ(fields.count("seconds"), 1u);
    // Time and memory differ from run to run, so they are only required to be above zero.
    EXPECT_GT(std::stod(fields.at("seconds")), 0.0);
    EXPECT_GT(std::stod(fields.at("store bytes")), 0.0);
    EXPECT_EQ(fields.count("failed"), 0u);
}

TEST_F(BenchReportRun, ReplayCutShortIsReportedAsFailedWithStatusOne)
{
    // The cut falls inside the fifth and last record, which takes 16 bytes of record header and 28
    // of data. Four complete records come before it, so four rows are listed and the run is still
    // reported as failed.
    writer.Write(dir / "cut.pcap", 10);
    EXPECT_EQ(RunWindowReplay(dir, "cut.pcap"), 1);
    const auto fields = Fields(ReadFileBytes(dir / "report.txt"));
    EXPECT_EQ(fields.at("rows"), "4") << "the rows before the cut stay listed";
    EXPECT_EQ(fields.count("failed"), 1u);
}

}  // namespace
