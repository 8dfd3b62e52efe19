// "Resource" deleted while capturing: rows stop as a missing field rule file says, and come back with the files.
#include <gtest/gtest.h>

#include "tests/capture/EngineFixture.h"
#include "capture/CCaptureEngine.h"
#include "tests/support/Datagrams.h"
#include "protocols/DefaultProtocolStage.h"
#include "tests/faults/QueueCaptureSource.h"
#include "tests/support/Eventually.h"
#include "settings/SettingKeys.h"

TEST(ResourceDeleted, MissingRuleFilesRejectAndRecreatedOnesListAgain)
{
    EngineScratch scratch;
    scratch.Settings().SetBool(SettingKey::kLogging, true);
    CaptureEnvironment environment;
    environment.packetStore = &scratch.Folder();
    environment.makeStage = [] { return MakeDefaultProtocolStage(); };
    CCaptureEngine engine(scratch.Sink(), environment);
    engine.m_logging = true;
    auto owned = std::make_unique<QueueCaptureSource>();
    QueueCaptureSource& source = *owned;
    ASSERT_EQ(engine.StartWithSource(std::move(owned)), 1);
    const std::filesystem::path resource = scratch.Dir() / "Resource";
    auto send = [&](std::uint8_t protocol, int count) {
        for (int i = 0; i < count; ++i)
            source.Push(MakeIpv4(protocol, "10.1.0.1", "10.1.0.2", 60));
        ASSERT_TRUE(source.WaitDrained());
    };
    // Rows are appended by the listing thread once the receive thread has taken their datagrams;
    // a rejected datagram that was listed after all shows at the next count.
    auto listed = [&](std::size_t count) {
        Eventually([&] { return scratch.Sink().Rows().size() >= count; });
        return scratch.Sink().Rows().size();
    };

    send(17, 3);
    send(6, 2);
    EXPECT_EQ(listed(5), 5u);

    std::filesystem::remove_all(resource);
    send(17, 3);
    send(1, 3);
    EXPECT_EQ(scratch.Sink().Rows().size(), 5u) << "without the field rule files nothing is listed";
    EXPECT_TRUE(engine.IsThreadRunning());

    // Only some of the files back: still rejected while one field file is missing.
    std::filesystem::create_directories(resource / "Filter");
    for (const char* file : {"protocol.txt", "src_ip.txt", "src_port.txt", "dest_ip.txt"})
        WriteFileBytes(resource / "Filter" / file, "// Filter Rules\r\n\r\n\r\n");
    send(17, 2);
    EXPECT_EQ(scratch.Sink().Rows().size(), 5u);

    WriteFileBytes(resource / "Filter" / "dest_port.txt", "// Filter Rules\r\n\r\n\r\n");
    send(17, 2);
    send(6, 1);
    listed(8);
    const auto rows = scratch.Sink().Rows();
    ASSERT_EQ(rows.size(), 8u) << "the recreated folder lists datagrams again";
    EXPECT_EQ(rows.back().number, 8u);
    EXPECT_EQ(scratch.StoredFiles().size(), 8u);
    EXPECT_TRUE(std::filesystem::exists(resource / "FileLog.txt")) << "the log is created anew";

    // A folder where the rule file folder should be is no rule file either.
    std::filesystem::remove_all(resource / "Filter");
    std::filesystem::create_directories(resource / "Filter" / "protocol.txt");
    send(17, 2);
    EXPECT_EQ(scratch.Sink().Rows().size(), 8u);
    engine.Stop();
}
