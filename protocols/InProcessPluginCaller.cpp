// InProcessPluginCaller: the catalogue lookup and the Parser call in this process, with exceptions caught.
#include "protocols/InProcessPluginCaller.h"

#include <utility>

#include "packet/CPacket.h"
#include "parser_api/DatagramBytes.h"

// Takes the protocol number from the datagram, asks the catalogue for that number's plug-in text,
// and lets Call find and run Parser; the outcome then goes to the packet.
InProcessPluginCaller::InProcessPluginCaller(CProtocolCatalog catalog) : m_catalog(std::move(catalog)) {}

PluginResult::Kind InProcessPluginCaller::RunParserPlugin(CPacket& packet, Datagram datagram)
{
    const int protocol = DatagramProtocol(datagram);
    PluginResult result = Call(protocol, m_catalog.GetDll(protocol), ToDescriptor(datagram));
    // Read before the move below, which gives the result away.
    const PluginResult::Kind kind = result.kind;
    packet.ApplyPluginResult(std::move(result));
    return kind;
}

PluginResult InProcessPluginCaller::Call(int protocol, const std::string& dllText, const WSABUF& datagram)
{
    PluginResult outcome;
    ParserFunction parser = nullptr;
    if (m_libraries.ParserFor(protocol, dllText, parser) != PluginLibraries::Lookup::Found)
        return outcome;
    try {
        ParserResult result = parser(&datagram);
        outcome.kind = PluginResult::Kind::Texts;
        outcome.summary = std::move(result.summary);
        outcome.detail = std::move(result.detail);
    } catch (...) {
        outcome.kind = PluginResult::Kind::Failed;
    }
    // Comes after the try block because this may unload the library: by now the plug-in's result
    // and any caught exception object, whose code may live there, are destroyed.
    m_libraries.CallDone(dllText);
    return outcome;
}
