// PluginRunnerHost: the catalogue lookup here, the Parser call in the runner, and what its failures mean for the datagram.
#include "PluginRunnerHost.h"

#include <utility>

#include "CPacket.h"
#include "DatagramBytes.h"

PluginRunnerHost::PluginRunnerHost(std::string runnerPath, CProtocolCatalog catalog,
                                   std::chrono::milliseconds deadline)
    : m_catalog(std::move(catalog)), m_deadline(deadline), m_runner(std::move(runnerPath))
{
}

bool PluginRunnerHost::EnsureRunner()
{
    if (!m_runner.Start())
        return false;
    m_inProcess.reset();
    return true;
}

void PluginRunnerHost::RunParserPlugin(CPacket& packet, const WSABUF& datagram)
{
    const std::string dllText = m_catalog.GetDll(DatagramProtocol(datagram));
    if (dllText.empty())
        return;
    RunnerAnswer answer;
    PluginRunnerProcess::Outcome outcome = PluginRunnerProcess::Outcome::NotSent;
    // A runner that went away between datagrams gets the datagram anew, once.
    for (int attempt = 0; attempt < 2 && outcome == PluginRunnerProcess::Outcome::NotSent; ++attempt) {
        if (!EnsureRunner()) {
            if (!m_inProcess)
                m_inProcess = std::make_unique<PluginHost>(m_catalog);
            m_inProcess->RunParserPlugin(packet, datagram);
            return;
        }
        outcome = m_runner.Call(dllText, datagram, m_deadline, answer);
    }
    if (outcome == PluginRunnerProcess::Outcome::Answered && answer.status == RunnerStatus::Ok) {
        packet.SetOther(std::move(answer.summary));
        packet.SetDetail(std::move(answer.detail));
        return;
    }
    if (outcome == PluginRunnerProcess::Outcome::Answered && answer.status != RunnerStatus::Exception)
        return;  // nothing to load, or no Parser in it: the built-in texts stand
    packet.SetOther(kErrorText);
    packet.SetDetail(kErrorText);
    packet.SetAccepted(true);
}
