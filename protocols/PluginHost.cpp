// PluginHost: the catalogue lookup and the Parser call in this process, with exceptions caught.
#include "PluginHost.h"

#include <utility>

#include "CPacket.h"
#include "DatagramBytes.h"

// Runs the catalogue's plug-in for one datagram and writes its texts, or the error text, straight
// into the packet.
PluginHost::PluginHost(CProtocolCatalog catalog) : m_catalog(std::move(catalog)) {}

void PluginHost::RunParserPlugin(CPacket& packet, const WSABUF& datagram)
{
    const int protocol = DatagramProtocol(datagram);
    const std::string dllText = m_catalog.GetDll(protocol);
    ParserFunction parser = nullptr;
    // The packet is still untouched here, so its earlier texts stay.
    if (m_libraries.ParserFor(protocol, dllText, parser) != PluginLibraries::Lookup::Found)
        return;
    try {
        ParserResult result = parser(&datagram);
        packet.SetOther(std::move(result.summary));
        packet.SetDetail(std::move(result.detail));
    } catch (...) {
        packet.SetOther(kErrorText);
        packet.SetDetail(kErrorText);
        packet.SetAccepted(true);
    }
    // Last, since it may unload the library whose code a caught exception object still needs while
    // it is destroyed.
    m_libraries.CallDone(dllText);
}
