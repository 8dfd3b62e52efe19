// The delivered ICMP, IGMP and TCP plug-ins through both real hosts: one conformance table for all three.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "protocols/BuiltinDecoders.h"
#include "packet/CPacket.h"
#include "protocols/CProtocolCatalog.h"
#include "protocols/InProcessPluginCaller.h"
#include "protocols/RunnerPluginCaller.h"
#include "tests/support/BinFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatagram.h"

namespace {

// Runs the ICMP, IGMP and TCP plug-ins over one table of datagrams in three ways: through the
// in-process host, through the runner host, and by calling the library's Parser directly. For each
// row the plug-in's path goes into the catalogue file that both hosts use, the datagram is built,
// and the same summary and detail are expected from all three. The built-in decoder fills the
// packet before a host does, and its text is kept aside for the rows where the two must agree. The
// last test passes a descriptor that has a length but no buffer.
struct PluginCase {
    const char* name;
    const char* file;
    int protocol;
    std::uint32_t length;
    std::vector<unsigned> transport;  // written after the IPv4 header (byte 0's length x 4)
    const char* summary;
    const char* detail;
    struct Header {
        unsigned versionAndLength = 0x45;  // byte 0
        std::vector<unsigned> options;     // bytes from 20 on, before the transport
        unsigned fragmentField = 0;        // bytes 6-7: flags and fragment offset
    } header;
};

// 0x45 is version 4 with a header of 5 words of 4 bytes, so the transport starts at byte 20.
const PluginCase::Header kPlain{0x45, {}, 0};

// One word of options, so a row that uses it gives its header 6 words (0x46) and its transport
// starts at byte 24.
const std::vector<unsigned> kRouterAlert = {0x94, 0x04, 0x00, 0x00};
// Big-endian fields: 0x04D2 is 1234, 0x0050 is 80, 0x00000100 is 256 and 0x80000001 is 2147483649.
// The last has its top bit set, so reading it as signed would show a negative number.
const std::vector<unsigned> kTcpFields = {0x04, 0xD2, 0x00, 0x50, 0x00, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x01};
const char* const kTcpSummary = "Src. Port (1234)   Dst. Port (80)   Seq. Num. (256)   ACK Num. (2147483649)";
const char* const kTcpDetail =
    "Source Port (1234)\tDestination Port (80)\tSequential Number (256)\tACK Number (2147483649)";

// Parser called directly, for what the host throws away: the extra text.
ParserResult CallDirectly(const std::string& path, const WSABUF& datagram)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and this function
    // has to return a result. The null check below does the early exit instead.
    EXPECT_NE(handle, nullptr) << ::dlerror();
    if (handle == nullptr)
        return {};
    auto parser = reinterpret_cast<ParserFunction>(::dlsym(handle, "Parser"));
    EXPECT_NE(parser, nullptr);
    // Without a Parser symbol the result stays empty, so the caller's comparisons fail instead of
    // the test calling through a null pointer.
    ParserResult result = parser ? parser(&datagram) : ParserResult{};
    ::dlclose(handle);
    return result;
}

}  // namespace

TEST(DeliveredPlugins, ConformanceTable)
{
    // The length column counts the IPv4 header: 28 leaves 8 transport bytes, and 24 leaves room
    // for the TCP ports alone, so the sequence and ACK numbers read as 0. The low 13 bits of the
    // fragment field count units of 8 bytes: 0x00B9 is 185, or offset 1480, and 0x2001 is offset 8
    // with the more-fragments flag. 0x2000 has the flag but offset 0, so that datagram still
    // starts with its TCP header.
    const std::vector<PluginCase> cases = {
        {"icmp echo request", "ICMP.so", 1, 28, {8, 0}, "Type (8)   Code (0)", "Type (8)\tCode (0)", kPlain},
        {"icmp header only", "ICMP.so", 1, 20, {}, "Type (0)   Code (0)", "Type (0)\tCode (0)", kPlain},
        {"icmp unsigned bytes", "ICMP.so", 1, 28, {255, 128}, "Type (255)   Code (128)", "Type (255)\tCode (128)", kPlain},
        {"igmp membership report", "IGMP.so", 2, 28, {0x16, 0x00}, "Type (22)   Code (0)", "Type (22)\tCode (0)", kPlain},
        {"igmp query", "IGMP.so", 2, 28, {0x11, 0x64}, "Type (17)   Code (100)", "Type (17)\tCode (100)", kPlain},
        {"tcp fields", "TCP.so", 6, 40, kTcpFields, kTcpSummary, kTcpDetail, kPlain},
        {"tcp largest numbers", "TCP.so", 6, 40,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "Src. Port (65535)   Dst. Port (65535)   Seq. Num. (4294967295)   ACK Num. (4294967295)",
         "Source Port (65535)\tDestination Port (65535)\tSequential Number (4294967295)\tACK Number (4294967295)", kPlain},
        {"tcp ends after 24 bytes", "TCP.so", 6, 24, {0x00, 0x16, 0xC0, 0x00},
         "Src. Port (22)   Dst. Port (49152)   Seq. Num. (0)   ACK Num. (0)",
         "Source Port (22)\tDestination Port (49152)\tSequential Number (0)\tACK Number (0)", kPlain},
        // The transport header follows the header length; the options are not read as fields.
        {"igmp report after router alert", "IGMP.so", 2, 32, {0x16, 0x00}, "Type (22)   Code (0)",
         "Type (22)\tCode (0)", {0x46, kRouterAlert, 0}},
        {"icmp after a security option", "ICMP.so", 1, 40, {8, 0}, "Type (8)   Code (0)", "Type (8)\tCode (0)",
         {0x48, {0x82, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0}},
        {"tcp after options", "TCP.so", 6, 64, kTcpFields, kTcpSummary, kTcpDetail, {0x47, {1, 1, 1, 1, 1, 1, 1, 0}, 0}},
        {"icmp header length 12", "ICMP.so", 1, 28, {8, 0}, "Bad header length (12)", "Bad header length (12)", {0x43, {}, 0}},
        {"tcp header length 0", "TCP.so", 6, 40, kTcpFields, "Bad header length (0)", "Bad header length (0)", {0x40, {}, 0}},
        // A header length past the datagram's end: no fields are read from beyond it.
        {"tcp header length 60 on 20 bytes", "TCP.so", 6, 20, {}, "Bad header length (60)", "Bad header length (60)",
         {0x4F, {}, 0}},
        {"icmp header length 24 on 20 bytes", "ICMP.so", 1, 20, {}, "Bad header length (24)", "Bad header length (24)",
         {0x46, {}, 0}},
        {"tcp later fragment", "TCP.so", 6, 40, kTcpFields, "Fragment (offset 1480)", "Fragment (offset 1480)",
         {0x45, {}, 0x00B9}},
        {"igmp later fragment", "IGMP.so", 2, 28, {0x16, 0}, "Fragment (offset 8)", "Fragment (offset 8)",
         {0x45, {}, 0x2001}},
        {"tcp first fragment", "TCP.so", 6, 40, kTcpFields, kTcpSummary, kTcpDetail, {0x45, {}, 0x2000}},
    };
    TempDir dir;
    const std::string catalogPath = (dir / "ProtocolFile.txt").string();
    InProcessPluginCaller inProcess{CProtocolCatalog(catalogPath)};
    RunnerPluginCaller runner{BinFile("halvern-plugin-runner"), CProtocolCatalog(catalogPath)};
    for (const PluginCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both hosts were built before any entry existed and hold catalogue objects of their own,
        // so the plug-in path reaches them through the file at catalogPath.
        CProtocolCatalog(catalogPath).SetEntry(std::to_string(c.protocol), {"", "", BinFile(c.file), "", ""});
        TestDatagram datagram(c.protocol, c.length);
        datagram.Set(0, {c.header.versionAndLength});
        // The field is big-endian: 0x00B9 is written as 0x00 at byte 6 and 0xB9 at byte 7.
        datagram.Set(6, {c.header.fragmentField >> 8, c.header.fragmentField & 0xFF});
        for (std::size_t i = 0; i < c.header.options.size(); ++i)
            datagram.Set(20 + i, {c.header.options[i]});
        // The low four bits count 4-byte words: 0x47 gives 28. The floor of 20 is for the rows
        // with a bad length: 0x40 would otherwise put the transport bytes over the IPv4 header
        // from byte 0. At 20 they look like real fields, which must still not be reported.
        const std::size_t transportAt = std::max<std::size_t>((c.header.versionAndLength & 0x0F) * 4, 20);
        for (std::size_t i = 0; i < c.transport.size(); ++i)
            datagram.Set(transportAt + i, {c.transport[i]});

        const std::vector<PluginCaller*> hosts = {&inProcess, &runner};
        for (PluginCaller* host : hosts) {
            SCOPED_TRACE(host == &runner ? "through the runner" : "in this process");
            CPacket packet;
            DecodeBuiltin(packet, datagram.View());
            // Taken before the host runs, since the plug-in's summary then replaces this text in
            // the same packet.
            const std::string builtin = packet.GetOtherText();
            host->RunParserPlugin(packet, datagram.View());
            EXPECT_EQ(packet.GetOtherText(), c.summary);
            EXPECT_EQ(packet.Detail(), c.detail);
            EXPECT_TRUE(packet.IsAccepted());
            if (c.protocol != 6) {
                EXPECT_EQ(builtin, c.summary);  // the type-and-code plug-ins change only the detail line
            }
            // TCP rows with fields word their summary and detail differently ("Src. Port" and
            // "Source Port"), so equal texts pick out the rows that report a bad header length or
            // a fragment.
            if (c.protocol == 6 && std::string(c.summary) == c.detail) {
                EXPECT_EQ(builtin, c.summary);  // no TCP header: the built-in decoder gives the same reason
            }
        }

        ParserResult direct = CallDirectly(BinFile(c.file), datagram.Buffer());
        EXPECT_EQ(direct.summary, c.summary);
        EXPECT_EQ(direct.extra, "");
        EXPECT_EQ(direct.detail, c.detail);
    }
}

// A descriptor without a buffer has no bytes, whatever its length says: nothing is read through it.
TEST(DeliveredPlugins, ADescriptorWithoutABufferReadsAsNoBytes)
{
    for (const char* file : {"ICMP.so", "IGMP.so", "TCP.so"}) {
        // The length of 60 would satisfy a check on the length alone. With no bytes to read, byte
        // 0 counts as 0 and the header length comes out as 0 x 4 = 0.
        const ParserResult result = CallDirectly(BinFile(file), WSABUF{60, nullptr});
        EXPECT_EQ(result.summary, "Bad header length (0)") << file;
        EXPECT_EQ(result.detail, "Bad header length (0)") << file;
    }
}
