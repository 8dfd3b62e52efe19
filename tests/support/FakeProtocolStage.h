// A ProtocolStage with canned catalogue names, a port decoder for TCP/UDP and an optional plug-in text.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "packet/CPacket.h"
#include "packet/ProtocolStage.h"

class FakeProtocolStage : public ProtocolStage {
public:
    std::string CatalogName(int protocol) override
    {
        auto it = catalogNames.find(protocol);
        return it == catalogNames.end() ? std::string() : it->second;
    }

    // Sets the port texts from bytes 20 to 23 for TCP and UDP and the canned texts of the protocol.
    void Decode(CPacket& packet, Datagram datagram) override
    {
        const unsigned char* bytes = datagram.Data();
        const int protocol = bytes[9];
        if (protocol == 6 || protocol == 17)
            packet.SetPorts(std::to_string(bytes[20] << 8 | bytes[21]), std::to_string(bytes[22] << 8 | bytes[23]));
        auto it = decoded.find(protocol);
        if (it != decoded.end()) {
            packet.SetOther(it->second.first);
            packet.SetDetail(it->second.second);
        }
    }

    // A failing plug-in accepts the datagram and shows its error text.
    void RunParserPlugin(CPacket& packet, Datagram datagram) override
    {
        ++pluginCalls;
        if (failingPluginFor == datagram.Data()[9]) {
            packet.SetOther("error while processing dll function");
            packet.SetDetail("error while processing dll function");
            packet.SetAccepted(true);
        }
    }

    std::map<int, std::string> catalogNames;
    std::map<int, std::pair<std::string, std::string>> decoded;  // protocol -> (other, detail)
    int failingPluginFor = -1;
    int pluginCalls = 0;
};
