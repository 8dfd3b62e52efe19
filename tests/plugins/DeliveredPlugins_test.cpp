// The delivered ICMP, IGMP and TCP plug-ins through both real hosts: one conformance table for all three.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <string>
#include <vector>

#include "BuiltinDecoders.h"
#include "CPacket.h"
#include "CProtocolCatalog.h"
#include "PluginHost.h"
#include "PluginRunnerHost.h"
#include "TempDir.h"
#include "TestDatagram.h"

namespace {

struct PluginCase {
    const char* name;
    const char* file;
    int protocol;
    std::uint32_t length;
    std::vector<unsigned> from20;
    const char* summary;
    const char* detail;
};

std::string BinFile(const std::string& name)
{
    return std::string(HALVERN_BIN_DIR) + "/" + name;
}

// Parser called directly, for what the host throws away: the extra text.
ParserResult CallDirectly(const std::string& path, const WSABUF& datagram)
{
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << ::dlerror();
    if (handle == nullptr)
        return {};
    auto parser = reinterpret_cast<ParserFunction>(::dlsym(handle, "Parser"));
    EXPECT_NE(parser, nullptr);
    ParserResult result = parser ? parser(&datagram) : ParserResult{};
    ::dlclose(handle);
    return result;
}

}  // namespace

TEST(DeliveredPlugins, ConformanceTable)
{
    const std::vector<PluginCase> cases = {
        {"icmp echo request", "ICMP.so", 1, 28, {8, 0}, "Type (8)   Code (0)", "Type (8)\tCode (0)"},
        {"icmp header only", "ICMP.so", 1, 20, {}, "Type (0)   Code (0)", "Type (0)\tCode (0)"},
        {"icmp unsigned bytes", "ICMP.so", 1, 28, {255, 128}, "Type (255)   Code (128)", "Type (255)\tCode (128)"},
        {"igmp membership report", "IGMP.so", 2, 28, {0x16, 0x00}, "Type (22)   Code (0)", "Type (22)\tCode (0)"},
        {"igmp query", "IGMP.so", 2, 28, {0x11, 0x64}, "Type (17)   Code (100)", "Type (17)\tCode (100)"},
        {"tcp fields", "TCP.so", 6, 40, {0x04, 0xD2, 0x00, 0x50, 0x00, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x01},
         "Src. Port (1234)   Dst. Port (80)   Seq. Num. (256)   ACK Num. (2147483649)",
         "Source Port (1234)\tDestination Port (80)\tSequential Number (256)\tACK Number (2147483649)"},
        {"tcp largest numbers", "TCP.so", 6, 40,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         "Src. Port (65535)   Dst. Port (65535)   Seq. Num. (4294967295)   ACK Num. (4294967295)",
         "Source Port (65535)\tDestination Port (65535)\tSequential Number (4294967295)\tACK Number (4294967295)"},
        {"tcp ends after 24 bytes", "TCP.so", 6, 24, {0x00, 0x16, 0xC0, 0x00},
         "Src. Port (22)   Dst. Port (49152)   Seq. Num. (0)   ACK Num. (0)",
         "Source Port (22)\tDestination Port (49152)\tSequential Number (0)\tACK Number (0)"},
    };
    TempDir dir;
    const std::string catalogPath = (dir / "ProtocolFile.txt").string();
    PluginHost inProcess{CProtocolCatalog(catalogPath)};
    PluginRunnerHost runner{BinFile("halvern-plugin-runner"), CProtocolCatalog(catalogPath)};
    for (const PluginCase& c : cases) {
        SCOPED_TRACE(c.name);
        CProtocolCatalog(catalogPath).SetEntry(std::to_string(c.protocol), {"", "", BinFile(c.file), "", ""});
        TestDatagram datagram(c.protocol, c.length);
        for (std::size_t i = 0; i < c.from20.size(); ++i)
            datagram.Set(20 + i, {c.from20[i]});

        const std::vector<ParserPluginHost*> hosts = {&inProcess, &runner};
        for (ParserPluginHost* host : hosts) {
            SCOPED_TRACE(host == &runner ? "through the runner" : "in this process");
            CPacket packet;
            DecodeBuiltin(packet, datagram.Buffer());
            const std::string builtin = packet.GetOtherText();
            host->RunParserPlugin(packet, datagram.Buffer());
            EXPECT_EQ(packet.GetOtherText(), c.summary);
            EXPECT_EQ(packet.Detail(), c.detail);
            EXPECT_TRUE(packet.IsAccepted());
            if (c.protocol != 6) {
                EXPECT_EQ(builtin, c.summary);  // the type-and-code plug-ins change only the detail line
            }
        }

        ParserResult direct = CallDirectly(BinFile(c.file), datagram.Buffer());
        EXPECT_EQ(direct.summary, c.summary);
        EXPECT_EQ(direct.extra, "");
        EXPECT_EQ(direct.detail, c.detail);
    }
}
