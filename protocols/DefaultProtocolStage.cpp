// DefaultProtocolStage: the working directory's catalogue, the built-in decoders and one plug-in caller.
#include "protocols/DefaultProtocolStage.h"

#include <memory>
#include <utility>

#include "protocols/BuiltinDecoders.h"
#include "packet/CPacket.h"
#include "protocols/CProtocolCatalog.h"
#include "protocols/RunnerPluginCaller.h"
#include "protocols/PluginRunnerLocation.h"

namespace {

// Plug-ins run in the runner beside the program, where a crash or a hang costs one datagram. When
// no runner can be had they run in this process (only exceptions are caught there), unless it has
// rights they must not get; notice says so once.
std::unique_ptr<PluginCaller> ChoosePluginCaller(const CProtocolCatalog& catalog, PluginNotice notice)
{
    return std::make_unique<RunnerPluginCaller>(PluginRunnerBesideProgram(), catalog, RunnerPluginCaller::kDeadline,
                                              RunnerPluginCaller::kRetryInterval,
                                              PluginRunnerFallback::ForThisProcess(std::move(notice)));
}

class DefaultProtocolStage final : public ProtocolStage {
public:
    explicit DefaultProtocolStage(PluginNotice notice) : m_host(ChoosePluginCaller(m_catalog, std::move(notice))) {}

    std::string CatalogName(int protocol) override { return m_catalog.GetName(protocol); }
    void Decode(CPacket& packet, Datagram datagram) override
    {
        if (TransportCutShort(packet, datagram))
            MarkTruncated(packet);
        else
            DecodeBuiltin(packet, datagram);
    }
    // The plug-in sees the captured bytes only, followed by zeros as after any short datagram, so
    // its fields of a datagram cut short are replaced as the built-in ones were. A failure stays.
    void RunParserPlugin(CPacket& packet, Datagram datagram) override
    {
        if (m_host->RunParserPlugin(packet, datagram) == PluginResult::Kind::Texts)
            CheckPluginTexts(packet, datagram);
    }
    void CheckPluginTexts(CPacket& packet, Datagram datagram) override
    {
        if (TransportCutShort(packet, datagram))
            MarkTruncated(packet);
    }
    PluginPipeline* Pipeline() override { return m_host->Pipeline(); }

private:
    CProtocolCatalog m_catalog;
    std::unique_ptr<PluginCaller> m_host;
};

}  // namespace

std::unique_ptr<ProtocolStage> MakeDefaultProtocolStage(PluginNotice notice)
{
    return std::make_unique<DefaultProtocolStage>(std::move(notice));
}
