// DefaultProtocolStage: the working directory's catalogue, the built-in decoders and one plug-in host.
#include "DefaultProtocolStage.h"

#include "BuiltinDecoders.h"
#include "CProtocolCatalog.h"
#include "PluginHost.h"

namespace {

class DefaultProtocolStage final : public ProtocolStage {
public:
    std::string CatalogName(int protocol) override { return m_catalog.GetName(protocol); }
    void Decode(CPacket& packet, const WSABUF& datagram) override { DecodeBuiltin(packet, datagram); }
    void RunParserPlugin(CPacket& packet, const WSABUF& datagram) override
    {
        m_host.RunParserPlugin(packet, datagram);
    }

private:
    CProtocolCatalog m_catalog;
    PluginHost m_host{m_catalog};
};

}  // namespace

std::unique_ptr<ProtocolStage> MakeDefaultProtocolStage()
{
    return std::make_unique<DefaultProtocolStage>();
}
