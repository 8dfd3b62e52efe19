// The --write file and standard output when they fail: a full disk stops the capture at once with the real reason, a reader that goes away ends the run cleanly.
#include <gtest/gtest.h>

#include <filesystem>

#include "capture/CCaptureEngine.h"
#include "platform/CaptureFileWriterFactory.h"
#include "tests/capture/EngineFixture.h"
#include "tests/faults/FaultFixtures.h"
#include "tests/faults/QueueCaptureSource.h"
#include "tests/support/CaptureFileRecords.h"
#include "tests/support/Datagrams.h"
#include "tests/support/HalvernProcess.h"
#include "tests/support/PcapWriter.h"
#include "tests/support/TmpfsTest.h"

namespace {

constexpr std::size_t kTmpfsBytes = TmpfsTest::kTmpfsBytes;

std::string DatagramOf(std::size_t i)
{
    return MakeIpv4(17, "10.7." + std::to_string(i / 250 % 250) + "." + std::to_string(i % 250 + 1), "10.8.0.1",
                    600 + i % 400);
}

// A replay of count datagrams written to dir/name.
void WriteReplay(const std::filesystem::path& path, std::size_t count)
{
    PcapWriter writer(101);  // raw IPv4
    for (std::size_t i = 0; i < count; ++i)
        writer.Add(DatagramOf(i), static_cast<std::uint32_t>(1072915200 + i));
    writer.Write(path);
}

using FullDiskWriteTest = TmpfsTest;

}  // namespace

TEST_F(FullDiskWriteTest, HeadlessRunStopsAtTheFirstFailedWriteWithTheRealReasonAndStatusTwo)
{
    TempDir dir;
    WriteFileBytes(dir / "settings.ini", SettingsText({"TempFile=FALSE"}));
    // Four times what the disk holds.
    const std::size_t total = 4 * kTmpfsBytes / 800;
    WriteReplay(dir / "big.pcap", total);
    const std::string out = (Disk() / "out.pcap").string();

    const ProgramRunResult run =
        RunProgram(ProgramRun(dir.Path(), dir / "settings.ini", dir.Path()), {"--headless", "--replay", "big.pcap", "-w", out});
    EXPECT_EQ(run.status, 2) << run.err;
    const std::string reason = "halvern: cannot write capture file " + out + ": No space left on device\n";
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(reason), run.err.rfind(reason)) << "said once: " << run.err;
    // Stopped at once: the rows end near what the disk held, not with the replay.
    const std::size_t rows = Lines(run.out).size();
    EXPECT_LT(rows, total / 2) << "the capture went on after the file could no longer be written";
    EXPECT_GT(rows, 0u);
}

TEST_F(FullDiskWriteTest, EngineEndsTheCaptureWithTheReasonForTheWindowsStatusBar)
{
    // The window's capture runs the same engine: its end, with the reason, is what the status bar
    // shows, and no row follows it.
    EngineScratch scratch;
    CaptureFileWriterOpenResult opened = CaptureFileWriterFactory::Open((Disk() / "out.pcap").string(), CaptureFileFormat::Pcap);
    ASSERT_TRUE(opened.writer) << opened.error;
    CaptureEnvironment environment;
    environment.writer = std::move(opened.writer);
    CCaptureEngine engine(scratch.Sink(), environment);
    auto owned = std::make_unique<QueueCaptureSource>();
    QueueCaptureSource& source = *owned;
    ASSERT_EQ(engine.StartWithSource(std::move(owned)), 1);
    const std::size_t total = 4 * kTmpfsBytes / 800;
    for (std::size_t i = 0; i < total; ++i)
        source.Push(DatagramOf(i));
    ASSERT_TRUE(scratch.Sink().WaitForEnd());
    const CaptureEnd end = scratch.Sink().Ends().front();
    EXPECT_TRUE(end.failed);
    EXPECT_EQ(end.message, "cannot write capture file " + (Disk() / "out.pcap").string() + ": No space left on device");
    EXPECT_LT(scratch.Sink().Rows().size(), total / 2);
    engine.Stop();
}

TEST(ClosedStandardOutput, EndsTheRunAsSigtermDoesWithTheCaptureFileWholeAndTheTemporaryFolderRemoved)
{
    // `halvern --headless --replay big.pcap -w out.pcap | head -1`
    TempDir dir;
    WriteFileBytes(dir / "settings.ini", SettingsText({"TempFile=TRUE"}));
    const std::size_t total = 200'000;
    WriteReplay(dir / "big.pcap", total);
    HalvernProcess program(dir, "--headless --replay big.pcap -w out.pcap");
    ASSERT_TRUE(program.Started());
    const std::string first = program.ReadLines(1, 20000);
    ASSERT_EQ(first.rfind("1\t", 0), 0u) << first.substr(0, 200);
    program.CloseOutput();
    const ProgramRunResult run = program.Finish();
    EXPECT_EQ(run.status, 0) << "killed by SIGPIPE when -1; " << run.err;

    const CaptureFileRecords written = ReadCaptureFileRecords(dir / "out.pcap");
    ASSERT_TRUE(written.opened);
    EXPECT_EQ(written.error, "") << "the file ends in a whole record";
    EXPECT_GT(written.records.size(), 0u);
    EXPECT_LT(written.records.size(), total) << "the run ended when its reader went away";
    for (std::size_t i = 0; i < written.records.size(); i += 997)
        ASSERT_EQ(written.records[i], DatagramOf(i)) << i;
    EXPECT_FALSE(std::filesystem::exists(dir / "~hv_tmp")) << "the temporary folder is removed";
}
