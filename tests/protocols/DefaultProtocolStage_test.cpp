// The program's protocol stage: names and plug-ins from the working directory's catalogue, built-in decoders.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "packet/CPacket.h"
#include "protocols/CProtocolCatalog.h"
#include "protocols/DefaultProtocolStage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatagram.h"

// Builds the stage over a catalogue in a temporary working directory and feeds it small datagrams.
// Decode fills in the built-in texts first, and RunParserPlugin then replaces them if the
// catalogue names a plug-in for the protocol; the last test lets CPacket::Process drive the stage
// instead. The working directory is switched before the catalogue is written and the stage is
// made, because both find the file relative to it.
TEST(DefaultProtocolStage, UsesTheWorkingDirectoryCatalogue)
{
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.Path());
    std::filesystem::create_directory("Resource");
    CProtocolCatalog catalog;
    catalog.SetEntry("6", {"Web traffic", "", "", "", ""});
    catalog.SetEntry("1", {"", "", std::string(HALVERN_BIN_DIR) + "/hvtest_TextA.so", "", ""});
    std::unique_ptr<ProtocolStage> stage = MakeDefaultProtocolStage();
    EXPECT_EQ(stage->CatalogName(6), "Web traffic");
    EXPECT_EQ(stage->CatalogName(17), "");

    TestDatagram tcp(6, 40);
    // Offset 20 is the first byte after an IPv4 header without options. The ports are big-endian:
    // 0x04D2 is 4 * 256 + 210 = 1234, and 0x0050 is 80.
    tcp.Set(20, {0x04, 0xD2, 0x00, 0x50});
    CPacket packet;
    stage->Decode(packet, tcp.View());
    stage->RunParserPlugin(packet, tcp.View());  // no plug-in for 6: the built-in texts stand
    EXPECT_EQ(packet.GetOtherText(), "Src. Port (1234)   Dst. Port (80)");
    EXPECT_EQ(packet.DestinationPort(), "80");

    TestDatagram icmp(1, 28);
    // The first two ICMP bytes are type 8 and code 0, an echo request.
    icmp.Set(20, {8, 0});
    CPacket echo;
    stage->Decode(echo, icmp.View());
    EXPECT_EQ(echo.GetOtherText(), "Type (8)   Code (0)");
    stage->RunParserPlugin(echo, icmp.View());
    EXPECT_EQ(echo.GetOtherText(), "plug-in A call 1");
    EXPECT_EQ(echo.Detail(), "detail A");
}

TEST(DefaultProtocolStage, RunsPluginsInTheRunnerSoACrashCostsOneDatagram)
{
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.Path());
    std::filesystem::create_directory("Resource");
    CProtocolCatalog catalog;
    catalog.SetEntry("99", {"", "", std::string(HALVERN_BIN_DIR) + "/hvtest_NullRead.so", "", ""});
    catalog.SetEntry("1", {"", "", std::string(HALVERN_BIN_DIR) + "/hvtest_TextA.so", "", ""});
    std::unique_ptr<ProtocolStage> stage = MakeDefaultProtocolStage();  // the runner lies beside this test

    TestDatagram crashing(99, 40);
    CPacket faulted;
    // Starting from rejected, the flag checked below can only become true through the failure
    // handling.
    faulted.SetAccepted(false);
    stage->RunParserPlugin(faulted, crashing.View());
    EXPECT_EQ(faulted.GetOtherText(), "error while processing dll function");
    EXPECT_TRUE(faulted.IsAccepted());

    // A second, working plug-in on the same stage shows that the crash did not end plug-in calls.
    TestDatagram icmp(1, 28);
    CPacket next;
    stage->RunParserPlugin(next, icmp.View());
    EXPECT_EQ(next.GetOtherText(), "plug-in A call 1");
}

// Whether the plug-in failed comes from its result, not from its text: a plug-in that answers the
// error text itself still has the fields it shows for bytes never captured replaced.
TEST(DefaultProtocolStage, APluginAnsweringTheErrorTextIsCheckedLikeAnyOtherAnswer)
{
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.Path());
    std::filesystem::create_directory("Resource");
    CProtocolCatalog catalog;
    catalog.SetEntry("99", {"", "", std::string(HALVERN_BIN_DIR) + "/hvtest_ErrorText.so", "", ""});
    std::unique_ptr<ProtocolStage> stage = MakeDefaultProtocolStage();

    TestDatagram cut(99, 12);  // 12 of 60 bytes captured
    // The packet gets a plain pointer while the unique_ptr keeps ownership, so the stage is
    // declared first and outlives the packet.
    CPacket packet(stage.get());
    // The last argument is the full length, 60, while the view holds only 12 bytes; that
    // difference marks the datagram as cut.
    packet.Process(cut.View(), false, std::timespec{}, 60);
    EXPECT_EQ(packet.GetOtherText(), "Truncated (12 of 60 bytes)");
    EXPECT_EQ(packet.Detail(), "Truncated (12 of 60 bytes)");

    TestDatagram whole(99, 40);
    CPacket listed(stage.get());
    // Without a separate length the 40 bytes count as the whole datagram, so the plug-in's own
    // text stands.
    listed.Process(whole.View(), false, std::timespec{});
    EXPECT_EQ(listed.GetOtherText(), "error while processing dll function");
}
