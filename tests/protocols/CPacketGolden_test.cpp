// Golden tests of CPacket::Process through the program's own protocol stage: row texts and log records, with and without the delivered plug-ins.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "packet/CPacket.h"
#include "protocols/CProtocolCatalog.h"
#include "settings/CSettingsStore.h"
#include "protocols/DefaultProtocolStage.h"
#include "tests/support/FakeResolver.h"
#include "tests/support/GoldenRecords.h"
#include "tests/support/HexDatagram.h"
#include "tests/support/PacketTestFolder.h"
#include "tests/support/TempDir.h"
#include "settings/SettingKeys.h"

namespace {

// 9:05:03 on 1 February 2004, UTC.
constexpr std::time_t kFeb2004 = 1075626303;


// The record's detail line: a non-empty detail is followed by an empty line, an empty one is not.
std::string DetailLines(const std::string& detail)
{
    return detail.empty() ? "\r\n" : detail + "\r\n\r\n";
}

// The "Other" text and the log's detail line of one configuration.
struct Texts {
    // Compared with GetOtherText. Where it lists several fields, three spaces separate them.
    std::string other;
    // Compared with Detail and, through DetailLines, with the log record. The plug-ins separate
    // fields with tabs here, so this can differ from the other text even when both list the same
    // fields.
    std::string detail;
};

// One datagram and what is expected of it. Only the texts depend on the catalogue, so the record
// is stored as a head and a dump, and the test puts the detail lines of the current catalogue
// between them.
struct GoldenCase {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores only.
    const char* label;
    std::string hex;
    std::uint32_t originalLength;  // the datagram's length on the wire when only hex was captured; 0: all
    // Empty means that the datagram gives no such value. A capture of 8 bytes stops before the
    // protocol at byte 9, and one of 16 bytes has the source (bytes 12 to 15) but not the
    // destination (16 to 19).
    std::string protocol, source, destination, sourcePort, destinationPort;
    Texts builtin;  // no "DLL" text in the catalogue
    Texts plugin;   // ICMP.so, IGMP.so and TCP.so named for 1, 2 and 6
    std::string head;  // the record's first two lines
    std::string dump;  // the record from the column header on
};

// Decides both what WriteCatalogue writes and which Texts a row is compared with, so a new value
// needs a branch in both places.
enum class Catalogue { NoPlugins, DeliveredPlugins };

struct GoldenParam {
    GoldenCase c;
    Catalogue catalogue;
};

// Googletest builds a new fixture for each parameter. The log is compared as a whole file, so a
// record left by another row would make the comparison fail.
class RealStageGoldenTest : public ::testing::TestWithParam<GoldenParam> {
protected:
    // The working directory's catalogue, as the stage reads it.
    static void WriteCatalogue(Catalogue catalogue)
    {
        const std::string bin = HALVERN_BIN_DIR;
        // The entries for 1, 2 and 6 are written in both configurations. Without plug-ins their
        // third text, the library's path, is empty, so the entry exists but names no library. The
        // other texts are empty too, so a protocol text such as "TCP/6" does not come from what is
        // written here.
        const bool plugins = catalogue == Catalogue::DeliveredPlugins;
        CProtocolCatalog entries;
        entries.SetEntry("1", {"", "", plugins ? bin + "/ICMP.so" : "", "", ""});
        entries.SetEntry("2", {"", "", plugins ? bin + "/IGMP.so" : "", "", ""});
        entries.SetEntry("6", {"", "", plugins ? bin + "/TCP.so" : "", "", ""});
    }

    PacketTestFolder m_folder;
    // Refers to the folder held by m_folder, which therefore has to be declared first.
    const TempDir& m_dir = m_folder.Dir();
    CSettingsStore m_settings;
    FakeResolver m_resolver;
};

TEST_P(RealStageGoldenTest, RowTextsAndLogRecord)
{
    const GoldenCase& c = GetParam().c;
    // Both sets of texts are equal for UDP and GRE, which get no library here, and for the rows
    // with a bad header length or a truncated header, where a plug-in must not replace the reason
    // with fields.
    const Texts& texts = GetParam().catalogue == Catalogue::DeliveredPlugins ? c.plugin : c.builtin;
    // Has to come before Process, and is done before the stage is made, so the stage finds these
    // entries whenever it reads the catalogue.
    WriteCatalogue(GetParam().catalogue);
    std::unique_ptr<ProtocolStage> stage = MakeDefaultProtocolStage();
    HexDatagram datagram(c.hex);
    // The packet gets plain pointers to the stage and the resolver, so both must outlive it. The
    // stage is a local declared earlier and the resolver a fixture member, so both are destroyed
    // later.
    CPacket packet(stage.get(), &m_resolver);

    // The last argument is the length on the wire. With 22 captured bytes and 60 given here, a TCP
    // header that was not fully captured yields "Truncated (22 of 60 bytes)" instead of fields
    // read as zero. The number comes from the capture and not from the IPv4 header:
    // TcpCutInItsPayload passes 1500 while its total length field says 0x003c = 60.
    packet.Process(datagram.View(), true, std::timespec{kFeb2004, 0}, c.originalLength);
    EXPECT_TRUE(packet.IsAccepted());
    // The day comes before the month: 01.02.2004 is 1 February.
    EXPECT_EQ(packet.GetTimeText(), "09:05:03/01.02.2004");
    EXPECT_EQ(packet.GetProtocolText(), c.protocol);
    EXPECT_EQ(packet.LookUpSourceText(), c.source);
    EXPECT_EQ(packet.LookUpDestinationText(), c.destination);
    EXPECT_EQ(packet.GetOtherText(), texts.other);
    EXPECT_EQ(packet.Detail(), texts.detail);
    EXPECT_EQ(packet.SourcePort(), c.sourcePort);
    EXPECT_EQ(packet.DestinationPort(), c.destinationPort);
    // Compares the whole file byte for byte, so tabs, padding, CRLF line ends and the number of
    // records all count.
    EXPECT_EQ(ReadFileBytes(m_dir / "Resource/FileLog.txt"), c.head + DetailLines(texts.detail) + c.dump);
    // The source and destination texts were asked for above and came back as plain addresses. Zero
    // calls show that they were made without asking the resolver for a name.
    EXPECT_EQ(m_resolver.reverseCalls, 0);
}

// Dump rows hold 18 bytes and start with the decimal position of their first byte, counted from 1:
// 000001, 000019, 000037. The hex column is padded to 54 characters, 3 for each of 18 bytes, so
// the text column lines up on a short row. In that column printable bytes, the space (20)
// included, stand for themselves and the others show as a dot. A datagram of exactly 36 bytes, as
// in TcpWithIpOptions, is followed by a blank third row at 000037.
const GoldenCase kCases[] = {
    {"Tcp",
     "45 00 00 20 12 34 40 00 40 06 00 00 c0 a8 00 05 0a 00 00 01 04 d2 00 50 00 00 01 00 80 00 00 01", 0,
     "TCP/6", "192.168.0.5", "10.0.0.1", "1234", "80",
     {"Src. Port (1234)   Dst. Port (80)", "Src. Port (1234)   Dst. Port (80)"},
     {"Src. Port (1234)   Dst. Port (80)   Seq. Num. (256)   ACK Num. (2147483649)",
      "Source Port (1234)\tDestination Port (80)\tSequential Number (256)\tACK Number (2147483649)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(TCP/6)\r\n"
     "Source(192.168.0.5)\t\t\tDestination(10.0.0.1)\r\n",
     kLogColumns +
         "000001\t45 00 00 20 12 34 40 00 40 06 00 00 c0 a8 00 05 0a 00 \tE.. .4@.@.........\r\n"
         "000019\t00 01 04 d2 00 50 00 00 01 00 80 00 00 01             \t.....P........\r\n" +
         kLogRecordEnd},
    {"Udp",
     "45 00 00 1c 00 07 00 00 40 11 00 00 c0 a8 01 01 c0 a8 01 02 94 04 00 35 00 08 00 00", 0,
     "UDP/17", "192.168.1.1", "192.168.1.2", "37892", "53",
     {"Src. Port (37892)   Dst. Port (53)", "Src. Port (37892)   Dst. Port (53)"},
     {"Src. Port (37892)   Dst. Port (53)", "Src. Port (37892)   Dst. Port (53)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(UDP/17)\r\n"
     "Source(192.168.1.1)\t\t\tDestination(192.168.1.2)\r\n",
     kLogColumns +
         "000001\t45 00 00 1c 00 07 00 00 40 11 00 00 c0 a8 01 01 c0 a8 \tE.......@.........\r\n"
         "000019\t01 02 94 04 00 35 00 08 00 00                         \t.....5....\r\n" +
         kLogRecordEnd},
    {"IcmpEchoRequest",
     "45 00 00 1c 00 09 00 00 40 01 00 00 0a 00 00 01 0a 00 00 02 08 00 f7 ff 00 00 00 00", 0,
     "ICMP/1", "10.0.0.1", "10.0.0.2", "", "",
     {"Type (8)   Code (0)", "Type (8)   Code (0)"},
     {"Type (8)   Code (0)", "Type (8)\tCode (0)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(ICMP/1)\r\n"
     "Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n",
     kLogColumns +
         "000001\t45 00 00 1c 00 09 00 00 40 01 00 00 0a 00 00 01 0a 00 \tE.......@.........\r\n"
         "000019\t00 02 08 00 f7 ff 00 00 00 00                         \t..........\r\n" +
         kLogRecordEnd},
    {"IgmpMembershipReport",
     "45 00 00 1c 00 00 40 00 01 02 00 00 0a 00 00 05 e0 00 00 fb 16 00 09 04 e0 00 00 fb", 0,
     "IGMP/2", "10.0.0.5", "224.0.0.251", "", "",
     {"Type (22)   Code (0)", "Type (22)   Code (0)"},
     {"Type (22)   Code (0)", "Type (22)\tCode (0)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(IGMP/2)\r\n"
     "Source(10.0.0.5)\t\t\tDestination(224.0.0.251)\r\n",
     kLogColumns +
         "000001\t45 00 00 1c 00 00 40 00 01 02 00 00 0a 00 00 05 e0 00 \tE.....@...........\r\n"
         "000019\t00 fb 16 00 09 04 e0 00 00 fb                         \t..........\r\n" +
         kLogRecordEnd},
    {"Gre47WithoutTexts",
     "45 00 00 18 00 00 00 00 40 2f 00 00 0a 00 00 01 0a 00 00 02 00 00 08 00", 0,
     "GRE/47", "10.0.0.1", "10.0.0.2", "", "",
     {"", ""},
     {"", ""},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(GRE/47)\r\n"
     "Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n",
     kLogColumns +
         "000001\t45 00 00 18 00 00 00 00 40 2f 00 00 0a 00 00 01 0a 00 \tE.......@/........\r\n"
         "000019\t00 02 00 00 08 00                                     \t......\r\n" +
         kLogRecordEnd},
    // The transport header follows the header length: the option bytes 20 to 23 are not the ports.
    {"TcpWithIpOptions",
     "46 00 00 24 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 00 02 01 01 01 00 04 d2 00 50 00 00 00 01 00 00 00 02", 0,
     "TCP/6", "10.0.0.1", "10.0.0.2", "1234", "80",
     {"Src. Port (1234)   Dst. Port (80)", "Src. Port (1234)   Dst. Port (80)"},
     {"Src. Port (1234)   Dst. Port (80)   Seq. Num. (1)   ACK Num. (2)",
      "Source Port (1234)\tDestination Port (80)\tSequential Number (1)\tACK Number (2)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(TCP/6)\r\n"
     "Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n",
     kLogColumns +
         "000001\t46 00 00 24 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 \tF..$..@.@.........\r\n"
         "000019\t00 02 01 01 01 00 04 d2 00 50 00 00 00 01 00 00 00 02 \t.........P........\r\n"
         "000037\t                                                      \t\r\n" +
         kLogRecordEnd},
    // An IGMPv2 membership report carries the Router Alert option (94 04 00 00).
    {"IgmpReportWithRouterAlert",
     "46 c0 00 20 00 00 40 00 01 02 00 00 0a 00 00 05 e0 00 00 fb 94 04 00 00 16 00 09 04 e0 00 00 fb", 0,
     "IGMP/2", "10.0.0.5", "224.0.0.251", "", "",
     {"Type (22)   Code (0)", "Type (22)   Code (0)"},
     {"Type (22)   Code (0)", "Type (22)\tCode (0)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(IGMP/2)\r\n"
     "Source(10.0.0.5)\t\t\tDestination(224.0.0.251)\r\n",
     kLogColumns +
         "000001\t46 c0 00 20 00 00 40 00 01 02 00 00 0a 00 00 05 e0 00 \tF.. ..@...........\r\n"
         "000019\t00 fb 94 04 00 00 16 00 09 04 e0 00 00 fb             \t..............\r\n" +
         kLogRecordEnd},
    // A later fragment of a UDP datagram: its first payload bytes are not ports.
    {"UdpLaterFragment",
     "45 00 00 1c 1c 46 00 b9 40 11 00 00 0a 00 00 01 0a 00 00 02 64 00 00 00 00 00 00 00", 0,
     "UDP/17", "10.0.0.1", "10.0.0.2", "", "",
     {"Fragment (offset 1480)", "Fragment (offset 1480)"},
     {"Fragment (offset 1480)", "Fragment (offset 1480)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(UDP/17)\r\n"
     "Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n",
     kLogColumns +
         "000001\t45 00 00 1c 1c 46 00 b9 40 11 00 00 0a 00 00 01 0a 00 \tE....F..@.........\r\n"
         "000019\t00 02 64 00 00 00 00 00 00 00                         \t..d.......\r\n" +
         kLogRecordEnd},
    {"TcpBadHeaderLength",
     "44 00 00 1c 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 00 02 04 d2 00 50 00 00 00 01", 0,
     "TCP/6", "10.0.0.1", "10.0.0.2", "", "",
     {"Bad header length (16)", "Bad header length (16)"},
     {"Bad header length (16)", "Bad header length (16)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(TCP/6)\r\n"
     "Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n",
     kLogColumns +
         "000001\t44 00 00 1c 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 \tD.....@.@.........\r\n"
         "000019\t00 02 04 d2 00 50 00 00 00 01                         \t.....P....\r\n" +
         kLogRecordEnd},
    // A header length of 60 on a 20-byte datagram: no transport header.
    {"TcpHeaderLengthPastTheDatagram",
     "4f 00 00 14 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 00 02", 0,
     "TCP/6", "10.0.0.1", "10.0.0.2", "", "",
     {"Bad header length (60)", "Bad header length (60)"},
     {"Bad header length (60)", "Bad header length (60)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(TCP/6)\r\n"
     "Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n",
     kLogColumns +
         "000001\t4f 00 00 14 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 \tO.....@.@.........\r\n"
         "000019\t00 02                                                 \t..\r\n" +
         kLogRecordEnd},
    // Cut short, and its header length reaches past its whole length too: a bad header length.
    {"CutWithAHeaderLengthPastTheWholeDatagram",
     "4f 00 00 28 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 00 02 04 d2 00 50", 40,
     "TCP/6", "10.0.0.1", "10.0.0.2", "", "",
     {"Bad header length (60)", "Bad header length (60)"},
     {"Bad header length (60)", "Bad header length (60)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(TCP/6)\r\n"
     "Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n",
     kLogColumns +
         "000001\t4f 00 00 28 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 \tO..(..@.@.........\r\n"
         "000019\t00 02 04 d2 00 50                                     \t.....P\r\n" +
         kLogRecordEnd},
    // Cut inside its options: the header length is sound, the ports were not captured.
    {"TcpCutInsideItsOptions",
     "46 00 00 3c 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 00 02 01 01", 60,
     "TCP/6", "10.0.0.1", "10.0.0.2", "", "",
     {"Truncated (22 of 60 bytes)", "Truncated (22 of 60 bytes)"},
     {"Truncated (22 of 60 bytes)", "Truncated (22 of 60 bytes)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(TCP/6)\r\n"
     "Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n",
     kLogColumns +
         "000001\t46 00 00 3c 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 \tF..<..@.@.........\r\n"
         "000019\t00 02 01 01                                           \t....\r\n" +
         kLogRecordEnd},
    // Records cut short by the capture: no field is shown for bytes that were not captured.
    {"TcpCutInsideItsHeader",
     "45 00 00 3c 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 00 02 04 d2 00 50", 60,
     "TCP/6", "10.0.0.1", "10.0.0.2", "", "",
     {"Truncated (24 of 60 bytes)", "Truncated (24 of 60 bytes)"},
     {"Truncated (24 of 60 bytes)", "Truncated (24 of 60 bytes)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(TCP/6)\r\n"
     "Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n",
     kLogColumns +
         "000001\t45 00 00 3c 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 \tE..<..@.@.........\r\n"
         "000019\t00 02 04 d2 00 50                                     \t.....P\r\n" +
         kLogRecordEnd},
    // Cut in the payload: every field shown was captured.
    {"TcpCutInItsPayload",
     "45 00 00 3c 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 00 02 04 d2 00 50 00 00 01 00 80 00 00 01 "
     "50 10 20 00 00 00 00 00 47 45", 1500,
     "TCP/6", "10.0.0.1", "10.0.0.2", "1234", "80",
     {"Src. Port (1234)   Dst. Port (80)", "Src. Port (1234)   Dst. Port (80)"},
     {"Src. Port (1234)   Dst. Port (80)   Seq. Num. (256)   ACK Num. (2147483649)",
      "Source Port (1234)\tDestination Port (80)\tSequential Number (256)\tACK Number (2147483649)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(TCP/6)\r\n"
     "Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n",
     kLogColumns +
         "000001\t45 00 00 3c 00 00 40 00 40 06 00 00 0a 00 00 01 0a 00 \tE..<..@.@.........\r\n"
         "000019\t00 02 04 d2 00 50 00 00 01 00 80 00 00 01 50 10 20 00 \t.....P........P. .\r\n"
         "000037\t00 00 00 00 47 45                                     \t....GE\r\n" +
         kLogRecordEnd},
    {"IcmpCutInsideItsHeader",
     "45 00 00 54 00 00 40 00 40 01 00 00 0a 00 00 01 0a 00 00 02 08 00 f7", 84,
     "ICMP/1", "10.0.0.1", "10.0.0.2", "", "",
     {"Truncated (23 of 84 bytes)", "Truncated (23 of 84 bytes)"},
     {"Truncated (23 of 84 bytes)", "Truncated (23 of 84 bytes)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(ICMP/1)\r\n"
     "Source(10.0.0.1)\t\t\tDestination(10.0.0.2)\r\n",
     kLogColumns +
         "000001\t45 00 00 54 00 00 40 00 40 01 00 00 0a 00 00 01 0a 00 \tE..T..@.@.........\r\n"
         "000019\t00 02 08 00 f7                                        \t.....\r\n" +
         kLogRecordEnd},
    // A 30-byte snapshot of an Ethernet frame keeps 16 bytes of the datagram: no destination.
    {"UdpCutInsideTheDestination",
     "45 00 00 2e 00 00 40 00 40 11 00 00 0a 00 00 01", 46,
     "UDP/17", "10.0.0.1", "", "", "",
     {"Truncated (16 of 46 bytes)", "Truncated (16 of 46 bytes)"},
     {"Truncated (16 of 46 bytes)", "Truncated (16 of 46 bytes)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number(UDP/17)\r\n"
     "Source(10.0.0.1)\t\t\tDestination()\r\n",
     kLogColumns +
         "000001\t45 00 00 2e 00 00 40 00 40 11 00 00 0a 00 00 01       \tE.....@.@.......\r\n" +
         kLogRecordEnd},
    {"CutBeforeTheProtocol",
     "45 00 00 2e 00 00 40 00", 46,
     "", "", "", "", "",
     {"Truncated (8 of 46 bytes)", "Truncated (8 of 46 bytes)"},
     {"Truncated (8 of 46 bytes)", "Truncated (8 of 46 bytes)"},
     "Time/Date(09:05:03/01.02.2004)\t\tProtocol/Number()\r\n"
     "Source()\t\t\tDestination()\r\n",
     kLogColumns +
         "000001\t45 00 00 2e 00 00 40 00                               \tE.....@.\r\n" +
         kLogRecordEnd},
};

// A failing row names its datagram instead of dumping its bytes.
void PrintTo(const GoldenParam& param, std::ostream* out)
{
    *out << param.c.label;
}

// Pairs each datagram with both catalogues, so a row added to kCases is run with and without
// plug-ins and has to fill in both sets of texts.
std::vector<GoldenParam> AllParams()
{
    std::vector<GoldenParam> params;
    for (Catalogue catalogue : {Catalogue::NoPlugins, Catalogue::DeliveredPlugins})
        for (const GoldenCase& c : kCases)
            params.push_back({c, catalogue});
    return params;
}

INSTANTIATE_TEST_SUITE_P(Datagrams, RealStageGoldenTest, ::testing::ValuesIn(AllParams()),
                         [](const ::testing::TestParamInfo<GoldenParam>& row) {
                             // Each label occurs twice, once for each catalogue, and googletest
                             // needs unique names. The suffix tells them apart, as in Tcp_Builtin
                             // and Tcp_Plugins.
                             return std::string(row.param.c.label) +
                                    (row.param.catalogue == Catalogue::DeliveredPlugins ? "_Plugins" : "_Builtin");
                         });

}  // namespace

// A later fragment has no ports, so a port rule judges it as it judges a protocol without ports.
TEST(RealStagePorts, PortRulesSeeNoPortsInALaterFragment)
{
    // Locals are destroyed in reverse order, so the environment variable and the working directory
    // are dealt with before the folder they point into goes away.
    TempDir dir;
    ScopedWorkingDirectory cwd(dir.Path());
    // Set before the settings store below is created, so that the DNS setting is written to this
    // test's own file.
    ScopedEnv settingsEnv("HALVERN_SETTINGS", (dir / "settings.ini").string());
    // Lays down the base rules first. The destination port rule written further down has to come
    // later, or this call could replace it.
    WriteAcceptingRuleFiles(dir / "Resource", false);
    CSettingsStore().SetBool(SettingKey::kAutoDNSResolve, false);
    // Bytes 20 to 23 read as ports would be 25600 and 0.
    WriteFileBytes(dir / "Resource/Filter/dest_port.txt", "0\r\n");
    std::unique_ptr<ProtocolStage> stage = MakeDefaultProtocolStage();
    FakeResolver resolver;
    // One packet takes both datagrams in turn, so Process has to set the ports and the verdict
    // afresh. The rejected fragment comes first, and neither its missing ports nor its rejection
    // may carry over to the second.
    CPacket packet(stage.get(), &resolver);
    // 00 b9 is offset 185 x 8 = 1480, a later fragment. 20 00 is the more-fragments flag with
    // offset 0, a first fragment that still begins with the UDP header.
    for (const char* fragmentField : {"00 b9", "20 00"}) {
        // Apart from the fragment field the two datagrams are identical, so a different verdict
        // can come only from that field.
        HexDatagram datagram(std::string("45 00 00 1c 1c 46 ") + fragmentField +
                             " 40 11 00 00 0a 00 00 01 0a 00 00 02 64 00 00 00 00 00 00 00");
        packet.Process(datagram.View(), false, std::timespec{kFeb2004, 0});
        const bool later = std::string(fragmentField) == "00 b9";
        EXPECT_EQ(packet.DestinationPort(), later ? "" : "0") << fragmentField;
        // The rule lists port 0. The first fragment has destination port "0" and matches it, while
        // the later one has no port to match and is rejected. If missing ports were treated as 0,
        // both would be accepted.
        EXPECT_EQ(packet.IsAccepted(), !later) << fragmentField;
    }
}
