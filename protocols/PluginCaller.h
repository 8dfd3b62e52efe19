// What runs the catalogue's parser plug-in for one datagram: in this process or in the plug-in runner.
#pragma once

#include "parser_api/Datagram.h"
#include "packet/PluginPipeline.h"

class CPacket;

class PluginCaller {
public:
    virtual ~PluginCaller() = default;

    // Calls Parser of the plug-in named by the catalogue's "DLL" text for byte 9 of the datagram:
    // its summary and detail replace the packet's texts. A failing call sets both texts to the
    // error text and accepts the datagram. Without a loadable plug-in that has Parser the
    // packet stays as it is. Returns what the plug-in step did, as the pipeline's result says.
    virtual PluginResult::Kind RunParserPlugin(CPacket& packet, Datagram datagram) = 0;
    // The same for many datagrams in flight, when this host offers it; null otherwise.
    virtual PluginPipeline* Pipeline() { return nullptr; }

    static constexpr const char* kErrorText = PluginResult::kErrorText;
};
