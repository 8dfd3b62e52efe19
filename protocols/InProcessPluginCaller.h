// Runs the parser plug-in that the catalogue names for a datagram's protocol in this process, keeping unchanged plug-ins loaded.
#pragma once

#include <string>

#include "protocols/CProtocolCatalog.h"
#include "protocols/PluginCaller.h"
#include "protocols/PluginLibraries.h"

// Only exceptions thrown by a plug-in are contained here; RunnerPluginCaller also survives
// plug-ins that crash or never return.
class InProcessPluginCaller final : public PluginCaller {
public:
    explicit InProcessPluginCaller(CProtocolCatalog catalog = CProtocolCatalog());

    PluginResult::Kind RunParserPlugin(CPacket& packet, Datagram datagram) override;
    // Calls Parser of the plug-in named by dllText, found for protocol.
    PluginResult Call(int protocol, const std::string& dllText, const WSABUF& datagram);

private:
    CProtocolCatalog m_catalog;
    PluginLibraries m_libraries;
};
