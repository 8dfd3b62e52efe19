// The protocol steps of CPacket::Process that the protocols layer provides: catalogue name, decoder, plug-in.
#pragma once

#include <string>

#include "parser_api/Datagram.h"

class CPacket;
class PluginPipeline;

class ProtocolStage {
public:
    virtual ~ProtocolStage() = default;
    // The catalogue's "Name" of a protocol number, empty when it has none.
    virtual std::string CatalogName(int protocol) = 0;
    // The built-in decoder for the datagram's protocol (ICMP, IGMP, TCP, UDP; nothing for others).
    virtual void Decode(CPacket& packet, Datagram datagram) = 0;
    // The parser plug-in that the catalogue names for the datagram's protocol, for every datagram.
    virtual void RunParserPlugin(CPacket& packet, Datagram datagram) = 0;
    // After a plug-in's texts are in (from either form): fields the texts show for bytes that were
    // not captured are replaced as the built-in decoder's were.
    virtual void CheckPluginTexts(CPacket& /*packet*/, Datagram /*datagram*/) {}
    // The same step for many datagrams in flight at once, when the stage offers it (null: it
    // does not, RunParserPlugin is the only form). Owned by the stage.
    virtual PluginPipeline* Pipeline() { return nullptr; }
};
