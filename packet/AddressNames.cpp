// AddressNames: looks up the names of a datagram's two addresses, sharing one look at what the answers depend on.
#include "packet/AddressNames.h"

#include <utility>

#include "packet/AsyncNameResolver.h"
#include "packet/NameResolution.h"
#include "platform/Resolver.h"
#include "settings/ReceiveSettingsSource.h"

AddressNames::AddressNames(Resolver* resolver, AsyncNameResolver* names)
    : m_systemResolver(resolver ? nullptr : std::make_unique<SystemResolver>()),
      m_resolver(resolver ? resolver : m_systemResolver.get()),
      m_names(names),
      m_dnsFile(FileChangeMonitor::Shared())
{
}

AddressNames::~AddressNames() = default;

std::string AddressNames::ResolveAddress(const std::string& address, const CSettingsStore& settings)
{
    return ::ResolveAddress(address, *m_resolver, settings, m_dnsFile);
}

void AddressNames::Resolve(std::string& address, DatagramRecord::AddressKey& key, ReceiveSettingsSource& settings)
{
    if (address.empty())
        return;  // not captured
    if (m_names != nullptr) {
        ResolveWithoutWaiting(address, key, settings);
        return;
    }
    if (!settings.Current().autoDNSResolve)
        return;
    if (std::string name = ResolveAddress(address, settings.Store()); !name.empty())
        address = std::move(name);
}

void AddressNames::RenewMemo(ReceiveSettingsSource& settings)
{
    // Everything the answer depends on is read before asking, so a change while asking only
    // makes the next call ask again.
    const std::uint64_t settingsGeneration = settings.Generation();
    if (!m_settingsValid || settingsGeneration != m_settingsGeneration) {
        const ReceiveSettings& current = settings.Current();
        m_autoResolve = current.autoDNSResolve;
        const std::string& path = current.useDNSFile ? current.dnsFileLocation : std::string();
        if (path.empty())
            m_dnsFileInUse.reset();
        else if (!m_dnsFileInUse || m_dnsFileInUse->Path() != path)
            m_dnsFileInUse.emplace(path);
        m_settingsGeneration = settingsGeneration;
        m_settingsValid = true;
    }
    if (!m_autoResolve)
        return;
    FileChangeMonitor& monitor = FileChangeMonitor::Shared();
    m_memo.Renew({settingsGeneration, m_dnsFileInUse ? monitor.Generation(*m_dnsFileInUse) : 0, m_names->Epoch()});
}

void AddressNames::ResolveWithoutWaiting(std::string& address, DatagramRecord::AddressKey& key,
                                         ReceiveSettingsSource& settings)
{
    // Both address columns of a datagram share one look at the settings, the DNS file and the lookups.
    if (!m_memoRenewed) {
        RenewMemo(settings);
        m_memoRenewed = true;
    }
    if (!m_autoResolve)
        return;
    static const std::string kNoFile;
    const std::string& dnsFile = m_dnsFileInUse ? m_dnsFileInUse->Path() : kNoFile;
    if (!key.dotted) {
        // Already a name (asked for again): the lookups answer it, the memo knows dotted texts only.
        if (std::string name = m_names->NameOf(address, dnsFile); !name.empty())
            address = std::move(name);
        return;
    }
    const auto now = [&] {
        if (!m_lookupNow)
            m_lookupNow = m_names->Now();
        return *m_lookupNow;
    };
    const std::string* shown = m_memo.Find(key.address, now);
    std::string name;
    if (shown == nullptr) {
        AsyncNameResolver::TimePoint validUntil;
        name = m_names->NameOf(address, dnsFile, validUntil);
        m_memo.Store(key.address, name, validUntil);
        shown = &name;
    }
    if (!shown->empty()) {
        address = *shown;
        key.dotted = false;
    }
}
