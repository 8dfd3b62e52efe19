// Golden tests of CPacket::Process over a fake protocol stage: row texts and the exact log record bytes for typical datagrams.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

#include "packet/CPacket.h"
#include "settings/CSettingsStore.h"
#include "tests/support/FakeProtocolStage.h"
#include "tests/support/FakeResolver.h"
#include "tests/support/GoldenRecords.h"
#include "tests/support/HexDatagram.h"
#include "tests/support/PacketTestFolder.h"
#include "tests/support/TempDir.h"
#include "settings/SettingKeys.h"

namespace {

// 9:05:03 on 1 February 2004 and midnight on 31 December 2003, UTC.
constexpr std::time_t kFeb2004 = 1075626303;
// Exactly 32 days, 9 hours, 5 minutes and 3 seconds before kFeb2004. At midnight the expected time
// text shows that zero hours, minutes and seconds are still written with two digits.
constexpr std::time_t kNewYearsEve2003 = 1072828800;


// One datagram with the texts CPacket must show for it and the bytes it must log. The members are
// filled by position, so a new one in the middle shifts the values of the rows below.
struct GoldenCase {
    // Becomes the last part of the test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* label;
    std::time_t when;
    // Datagram bytes as hex pairs. With no pairs the datagram has length 0, and its protocol and
    // addresses are expected to read as zero.
    std::string hex;
    std::string protocol, source, destination, other, sourcePort, destinationPort;
    // Expected content of the whole log file. The dump puts 18 bytes on a line, labelled with the
    // 1-based position of the first one: 1, 19, 37. Bytes such as 00, 7f and ff appear as dots in
    // the text column, while 20 stays a space.
    std::string log;
};

// Shared setup: a fake stage with a few prepared decodings, a fake resolver and a private folder.
// CPacket is not handed m_settings, so a setting changed here reaches it through the stored
// settings.
class CPacketTest : public ::testing::Test {
protected:
    CPacketTest()
    {
        // Protocol 200 is c8 in the datagram of the catalogue case, which therefore expects Lab
        // Proto/200.
        m_stage.catalogNames[200] = "Lab Proto";
        // The first text of a pair is expected in the row, the second in the log record. They
        // differ only for protocol 17, so that case shows which text goes where.
        m_stage.decoded[1] = {"Type (0)   Code (0)", "Type (0)   Code (0)"};
        m_stage.decoded[6] = {"Src. Port (1234)   Dst. Port (80)", "Src. Port (1234)   Dst. Port (80)"};
        // 37892 is 0x9404, the two bytes at offset 20 of the UdpWithIpOptions datagram.
        m_stage.decoded[17] = {"Src. Port (37892)   Dst. Port (0)", "Source Port: 37892\tDestination Port: 0"};
    }

    std::filesystem::path LogFile() const { return m_folder.LogFile(); }

    PacketTestFolder m_folder;
    // Refers to what m_folder returns, so m_folder must stay declared before it.
    const TempDir& m_dir = m_folder.Dir();
    CSettingsStore m_settings;
    FakeProtocolStage m_stage;
    FakeResolver m_resolver;
};

class GoldenTest : public CPacketTest, public ::testing::WithParamInterface<GoldenCase> {};

// Processes one datagram with logging on and compares the row texts first, then the log.
TEST_P(GoldenTest, RowTextsAndLogRecord)
{
    const GoldenCase& c = GetParam();
    HexDatagram buffer(c.hex);
    CPacket packet(&m_stage, &m_resolver);
    packet.Process(buffer.View(), true, std::timespec{c.when, 0});
    // The filter rejects when a field file is missing, so the test folder must hold rule files
    // that let these protocols pass.
    EXPECT_TRUE(packet.IsAccepted());
    EXPECT_EQ(packet.GetProtocolText(), c.protocol);
    EXPECT_EQ(packet.LookUpSourceText(), c.source);
    EXPECT_EQ(packet.LookUpDestinationText(), c.destination);
    EXPECT_EQ(packet.GetOtherText(), c.other);
    EXPECT_EQ(packet.SourcePort(), c.sourcePort);
    EXPECT_EQ(packet.DestinationPort(), c.destinationPort);
    // Comparing the whole file also proves that exactly one record was written, with nothing
    // before it.
    EXPECT_EQ(ReadFileBytes(LogFile()), c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Datagrams, GoldenTest,
    ::testing::Values(
        GoldenCase{"Icmp20Bytes", kFeb2004, kIcmp20Hex, "ICMP/1", "10.0.0.1", "10.0.0.2", "Type (0)   Code (0)", "",
                   "", kIcmp20Record},
        GoldenCase{"Tcp36Bytes", kNewYearsEve2003,
                   "45 00 00 24 12 34 40 00 40 06 00 00 c0 a8 00 05 0a 00 00 01 "
                   "04 d2 00 50 47 45 54 20 2f 20 48 54 54 50 2f 31",
                   "TCP/6", "192.168.0.5", "10.0.0.1", "Src. Port (1234)   Dst. Port (80)", "1234", "80",
                   "Time/Date(00:00:00/31.12.2003)\t\tProtocol/Number(TCP/6)\r\n"
                   "Source(192.168.0.5)\t\t\tDestination(10.0.0.1)\r\n"
                   "Src. Port (1234)   Dst. Port (80)\r\n\r\n"
                       + kLogColumns +
                   "000001\t45 00 00 24 12 34 40 00 40 06 00 00 c0 a8 00 05 0a 00 \tE..$.4@.@.........\r\n"
                   "000019\t00 01 04 d2 00 50 47 45 54 20 2f 20 48 54 54 50 2f 31 \t.....PGET / HTTP/1\r\n"
                   "000037\t                                                      \t\r\n" +
                       kLogRecordEnd},
        GoldenCase{"Empty", kFeb2004, "", "Reserved/0", "0.0.0.0", "0.0.0.0", "", "", "",
                   "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(Reserved/0)\r\n"
                   "Source(0.0.0.0)\t\t\tDestination(0.0.0.0)\r\n"
                   "\r\n"
                       + kLogColumns +
                   "000001\t                                                      \t\r\n" +
                       kLogRecordEnd},
        GoldenCase{"ControlBytesCatalogueName", kFeb2004,
                   "45 00 00 1a 00 00 00 00 01 c8 00 00 7f 00 00 01 7f 00 00 01 00 0a 1f 41 7f ff",
                   "Lab Proto/200", "127.0.0.1", "127.0.0.1", "", "", "",
                   "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(Lab Proto/200)\r\n"
                   "Source(127.0.0.1)\t\t\tDestination(127.0.0.1)\r\n"
                   "\r\n"
                       + kLogColumns +
                   "000001\t45 00 00 1a 00 00 00 00 01 c8 00 00 7f 00 00 01 7f 00 \tE.................\r\n"
                   "000019\t00 01 00 0a 1f 41 7f ff                               \t.....A..\r\n" +
                       kLogRecordEnd},
        GoldenCase{"UdpWithIpOptions", kFeb2004,
                   "46 00 00 20 00 00 00 00 01 11 00 00 c0 a8 01 01 e0 00 00 fb 94 04 00 00 "
                   "14 e9 14 e9 00 08 00 00",
                   "UDP/17", "192.168.1.1", "224.0.0.251", "Src. Port (37892)   Dst. Port (0)", "37892", "0",
                   "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(UDP/17)\r\n"
                   "Source(192.168.1.1)\t\t\tDestination(224.0.0.251)\r\n"
                   "Source Port: 37892\tDestination Port: 0\r\n\r\n"
                       + kLogColumns +
                   "000001\t46 00 00 20 00 00 00 00 01 11 00 00 c0 a8 01 01 e0 00 \tF.. ..............\r\n"
                   "000019\t00 fb 94 04 00 00 14 e9 14 e9 00 08 00 00             \t..............\r\n" +
                       kLogRecordEnd}),
    [](const ::testing::TestParamInfo<GoldenCase>& row) { return std::string(row.param.label); });

// Logs the same datagram twice through one packet. Labels count on within a record and begin again
// at 000001 in the next.
TEST_F(CPacketTest, RecordsAreAppendedAndLabelsCountOn)
{
    // 40 bytes: three dump lines labelled 000001, 000019, 000037 (4 bytes on the last).
    std::string hex = "45 00 00 28 00 00 00 00 40 2f 00 00 0a 00 00 01 0a 00 00 02";
    // Twenty more bytes after the 20-byte header bring the datagram to 40, the 0x28 in its length
    // field.
    for (int i = 0; i < 20; ++i)
        hex += " 41";
    HexDatagram buffer(hex);
    CPacket packet(&m_stage, &m_resolver);
    packet.Process(buffer.View(), true, std::timespec{kFeb2004, 0});
    packet.Process(buffer.View(), true, std::timespec{kFeb2004, 0});
    // Protocol 2f is 47, for which the stage has no decoding, so an empty line follows the
    // addresses directly.
    const std::string record =
        "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(GRE/47)\r\n"
        "Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n"
        "\r\n"
        + kLogColumns +
        "000001\t45 00 00 28 00 00 00 00 40 2f 00 00 0a 00 00 01 0a 00 \tE..(....@/........\r\n"
        "000019\t00 02 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 \t..AAAAAAAAAAAAAAAA\r\n"
        "000037\t41 41 41 41                                           \tAAAA\r\n" +
        kLogRecordEnd;
    // The second write must append; opening the file afresh would leave one record.
    EXPECT_EQ(ReadFileBytes(LogFile()), record + record);
}

TEST_F(CPacketTest, RejectedDatagramIsNotLoggedAndPluginStillRuns)
{
    // Protocol 17 becomes the one accepted value, while byte 9 of the datagram is 01, so the field
    // rule rejects it.
    WriteFileBytes(m_dir / "Resource/Filter/protocol.txt", "17\r\n");
    HexDatagram buffer("45 00 00 14 00 01 00 00 40 01 00 00 0a 00 00 01 0a 00 00 02");
    CPacket packet(&m_stage, &m_resolver);
    packet.Process(buffer.View(), true, std::timespec{kFeb2004, 0});
    EXPECT_FALSE(packet.IsAccepted());
    // The plugin runs even for a datagram the filter turns down, because its failure can still
    // change the outcome, as the next test shows.
    EXPECT_EQ(m_stage.pluginCalls, 1);
    // The file must not exist at all: an empty log would mean it was opened before the decision.
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
}

// Same rule and datagram as in the test before, but the plugin fails. The failure overrides the
// rejection, so the row is listed and logged.
TEST_F(CPacketTest, FailingPluginListsAndLogsARejectedDatagram)
{
    WriteFileBytes(m_dir / "Resource/Filter/protocol.txt", "17\r\n");
    // Matches the protocol number in the datagram, 1.
    m_stage.failingPluginFor = 1;
    HexDatagram buffer("45 00 00 14 00 01 00 00 40 01 00 00 0a 00 00 01 0a 00 00 02");
    CPacket packet(&m_stage, &m_resolver);
    packet.Process(buffer.View(), true, std::timespec{kFeb2004, 0});
    EXPECT_TRUE(packet.IsAccepted());
    EXPECT_EQ(packet.GetOtherText(), "error while processing dll function");
    const std::string log = ReadFileBytes(LogFile());
    // In this record the dump line starts with six blanks in place of a label, and with byte 01
    // rather than the datagram's first byte 45.
    EXPECT_NE(log.find("\r\nerror while processing dll function\r\n\r\n      \t01 "), std::string::npos) << log;
}

TEST_F(CPacketTest, NoLogWithoutLoggingAndUnwritableLogIsSkipped)
{
    HexDatagram buffer("45 00 00 14 00 01 00 00 40 01 00 00 0a 00 00 01 0a 00 00 02");
    CPacket packet(&m_stage, &m_resolver);
    packet.Process(buffer.View(), false, std::timespec{kFeb2004, 0});
    EXPECT_FALSE(std::filesystem::exists(LogFile()));

    // The folder in this path does not exist, so the log cannot be opened. The packet was built
    // before the change, which shows that the path is not fixed at construction.
    m_settings.SetString(SettingKey::kLogFileName, (m_dir / "no-such-folder/FileLog.txt").string());
    packet.Process(buffer.View(), true, std::timespec{kFeb2004, 0});
    EXPECT_TRUE(packet.IsAccepted());
    EXPECT_EQ(packet.GetProtocolText(), "ICMP/1");
    // The call without logging adds nothing to the count; the one failure comes from the second
    // call.
    EXPECT_EQ(packet.FailedLogWrites(), 1U);
}

// Names belong to the row alone. The log keeps the numeric addresses even with resolving switched
// on.
TEST_F(CPacketTest, RowShowsHostNamesWhileLogShowsAddresses)
{
    m_settings.SetBool(SettingKey::kAutoDNSResolve, true);
    // Without the DNS file the names can only come from the fake resolver.
    m_settings.SetBool(SettingKey::kUseDNSFile, false);
    m_resolver.AddName("10.0.0.1", "alpha.lan");
    m_resolver.AddName("10.0.0.2", "beta.lan");
    HexDatagram buffer("45 00 00 14 00 01 00 00 40 01 00 00 0a 00 00 01 0a 00 00 02");
    CPacket packet(&m_stage, &m_resolver);
    packet.Process(buffer.View(), true, std::timespec{kFeb2004, 0});
    EXPECT_EQ(packet.LookUpSourceText(), "alpha.lan");
    EXPECT_EQ(packet.LookUpDestinationText(), "beta.lan");
    EXPECT_NE(ReadFileBytes(LogFile()).find("Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n"), std::string::npos);
}

// The built-in name is upper case and the database name lower case, so the text tells which source
// was used.
TEST_F(CPacketTest, SystemProtocolDatabaseOnlyWithTheOption)
{
    m_resolver.AddProtocol(1, "icmp", 1);
    HexDatagram buffer("45 00 00 14 00 01 00 00 40 01 00 00 0a 00 00 01 0a 00 00 02");
    CPacket packet(&m_stage, &m_resolver);
    packet.Process(buffer.View(), false, std::timespec{kFeb2004, 0});
    EXPECT_EQ(packet.GetProtocolText(), "ICMP/1");
    // With the option off the database must not even be asked.
    EXPECT_EQ(m_resolver.protocolCalls, 0);
    m_settings.SetBool(SettingKey::kUseWindowsProtocol, true);
    packet.Process(buffer.View(), false, std::timespec{kFeb2004, 0});
    EXPECT_EQ(packet.GetProtocolText(), "icmp/1");
}

// The 16 bytes end right after the source address at offsets 12 to 15. The destination at 16 to 19
// is missing and must come out as 0.0.0.0.
TEST_F(CPacketTest, ShortDatagramReadsMissingFieldsAsZero)
{
    HexDatagram buffer("45 00 00 10 00 00 00 00 40 11 00 00 0a 00 00 07");  // 16 bytes, in a zeroed buffer
    // Without a protocol stage there is no decoded text, yet the protocol name is still found.
    CPacket packet(nullptr, &m_resolver);
    packet.Process(buffer.View(), false, std::timespec{kFeb2004, 0});
    EXPECT_EQ(packet.GetProtocolText(), "UDP/17");
    EXPECT_EQ(packet.LookUpSourceText(), "10.0.0.7");
    EXPECT_EQ(packet.LookUpDestinationText(), "0.0.0.0");
    EXPECT_EQ(packet.GetOtherText(), "");
}

}  // namespace
