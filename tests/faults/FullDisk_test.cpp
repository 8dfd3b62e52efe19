// A temporary folder and packet log on a small file system that fills up: rows go on, failures are counted, nothing written is damaged.
#include <gtest/gtest.h>

#include <map>

#include "tests/capture/EngineFixture.h"
#include "capture/CCaptureEngine.h"
#include "tests/support/Datagrams.h"
#include "tests/faults/FaultFixtures.h"
#include "tests/support/PcapWriter.h"
#include "tests/faults/QueueCaptureSource.h"
#include "tests/support/TmpfsTest.h"
#include "tests/support/Eventually.h"
#include "settings/SettingKeys.h"

namespace {

constexpr std::size_t kTmpfsBytes = TmpfsTest::kTmpfsBytes;

// Datagram i is told apart by its source address and its length.
std::string SourceOf(std::size_t i)
{
    return "10.9." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
}
std::string DatagramOf(std::size_t i)
{
    return MakeIpv4(17, SourceOf(i), "10.8.0.1", 600 + i % 400);
}

using FullDiskTest = TmpfsTest;

// Every record that is in the log is whole, names a datagram that was sent, and dumps its exact bytes.
void ExpectLogIntact(const std::string& log, const std::map<std::string, std::string>& sent, std::size_t& count)
{
    std::vector<ParsedLogRecord> records;
    std::string error;
    ASSERT_TRUE(ParseLog(log, records, error)) << error;
    for (const ParsedLogRecord& record : records) {
        auto it = sent.find(record.source);
        ASSERT_NE(it, sent.end()) << record.source;
        EXPECT_EQ(record.bytes, it->second) << record.source;
    }
    count = records.size();
}

}  // namespace

class FullDiskCapTest : public FullDiskTest, public ::testing::WithParamInterface<const char*> {};

// "0": never purged, every file written at once. "5": more than all the datagrams together, so
// every file is held in memory first and written once the capture is quiet; the disk fills then.
INSTANTIATE_TEST_SUITE_P(Caps, FullDiskCapTest, ::testing::Values("0", "5"),
                         [](const ::testing::TestParamInfo<const char*>& cap) { return std::string("Cap") + cap.param; });

TEST_P(FullDiskCapTest, EngineKeepsListingAndStoredFilesAndLogRecordsStayExact)
{
    EngineScratch scratch;
    PacketStore folder(Disk().Path().string());
    scratch.Settings().SetString(SettingKey::kTempFileMaxSZ, GetParam());  // never purged: the disk must fill
    scratch.Settings().SetString(SettingKey::kLogFileName, (Disk() / "FileLog.txt").string());
    CaptureEnvironment environment;
    environment.packetStore = &folder;
    CCaptureEngine engine(scratch.Sink(), environment);
    engine.m_logging = false;
    auto owned = std::make_unique<QueueCaptureSource>();
    QueueCaptureSource& source = *owned;
    ASSERT_EQ(engine.StartWithSource(std::move(owned)), 1);

    // Four times what the disk holds. The first 100 fill less than half the disk with files alone
    // (a page each), so stored files exist however the writers are scheduled; from then on each
    // datagram is also written to the log at about five times its size, and both kinds of writes
    // meet a full disk.
    std::map<std::string, std::string> sent;
    const std::size_t total = 4 * kTmpfsBytes / 800;
    const std::size_t filesOnly = 100;
    for (std::size_t i = 0; i < total; ++i) {
        if (i == filesOnly) {
            ASSERT_TRUE(source.WaitDrained());
            // Their files are queued as their rows are listed, on the listing thread.
            ASSERT_TRUE(Eventually([&] { return scratch.Sink().Rows().size() >= filesOnly; }));
            folder.WaitIdle();
            engine.m_logging = true;
        }
        sent[SourceOf(i)] = DatagramOf(i);
        source.Push(DatagramOf(i));
    }
    ASSERT_TRUE(source.WaitDrained());
    engine.Stop();
    folder.WaitIdle();  // the files are written by the store's writers, after their rows
    EXPECT_LT(Disk().FreeBytes(), 8192u) << "the fixture must fill the disk";
    const std::uint64_t failedTemp = engine.FailedTempWrites();
    const std::uint64_t failedLog = engine.FailedLogWrites();

    const auto rows = scratch.Sink().Rows();
    ASSERT_EQ(rows.size(), total) << "every datagram is listed whatever the disk";
    EXPECT_GT(failedTemp, 0u);
    EXPECT_GT(failedLog, 0u);

    // Every file left is the exact copy of its row's datagram; the files and the failures add up.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.GetTempFolder())) {
        const std::string name = entry.path().filename().string();
        const std::uint64_t number = std::stoull(name.substr(0, name.find('_')));
        ASSERT_GE(number, 1u);
        ASSERT_LE(number, rows.size());
        const auto& row = rows[number - 1];
        EXPECT_EQ(name, EngineScratch::StoredName(number, row.texts.time));
        EXPECT_EQ(ReadFileBytes(entry.path()), sent.at(row.texts.source)) << name;
        ++files;
    }
    if (std::string(GetParam()) == "0") {
        EXPECT_GT(files, 0u);  // written as they came, before the log filled the disk
    }
    EXPECT_EQ(files + failedTemp, total);

    std::size_t logged = 0;
    ExpectLogIntact(ReadFileBytes(Disk() / "FileLog.txt"), sent, logged);
    EXPECT_GT(logged, 0u);
    EXPECT_EQ(logged + failedLog, total - filesOnly);
}

TEST_F(FullDiskTest, HeadlessReplayListsEveryRowAndReportsTheFailedWrites)
{
    TempDir dir;
    // Purging every 1,000,000 received bytes frees room from time to time, so the log grows again
    // after failed records: a part-written record would then sit between whole ones.
    WriteFileBytes(dir / "settings.ini",
                   SettingsText({"TempFile=TRUE", "TempFileMaxSZ=1", "Logging=TRUE",
                                 "LogFileName=" + (Disk() / "FileLog.txt").string()}));
    PcapWriter writer(101);  // raw IPv4
    std::map<std::string, std::string> sent;
    const std::size_t total = 6 * kTmpfsBytes / 800;
    for (std::size_t i = 0; i < total; ++i) {
        sent[SourceOf(i)] = DatagramOf(i);
        writer.Add(DatagramOf(i), static_cast<std::uint32_t>(1072915200 + i));
    }
    writer.Write(dir / "big.pcap");
    ASSERT_GT(std::filesystem::file_size(dir / "big.pcap"), 4 * kTmpfsBytes);

    const ProgramRunResult run = RunProgram(ProgramRun(dir.Path(), dir / "settings.ini", Disk().Path()), {"--headless", "--replay", "big.pcap"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> rows = Lines(run.out);
    ASSERT_EQ(rows.size(), total);
    for (std::size_t i = 0; i < total; i += total / 7)
        EXPECT_EQ(rows[i].rfind(std::to_string(i + 1) + "\t", 0), 0u) << rows[i];

    // "halvern: N temporary files and M log records could not be written", with M > 0.
    const std::string prefix = "halvern: ";
    const std::string middle = " temporary files and ";
    const std::string suffix = " log records could not be written";
    std::string line;
    for (const std::string& candidate : Lines(run.err))
        if (candidate.find(suffix) != std::string::npos)
            line = candidate;
    ASSERT_FALSE(line.empty()) << run.err;
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const std::size_t m = line.find(middle);
    ASSERT_NE(m, std::string::npos) << line;
    const std::uint64_t failedLog = std::stoull(line.substr(m + middle.size()));
    EXPECT_GT(failedLog, 0u) << line;

    std::size_t logged = 0;
    ExpectLogIntact(ReadFileBytes(Disk() / "FileLog.txt"), sent, logged);
    EXPECT_EQ(logged + failedLog, total) << line;
}
