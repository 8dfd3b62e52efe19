// The host names of a packet record's address columns: DNS file and waiting resolver, or the asynchronous lookups.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "packet/DatagramRecord.h"
#include "packet/DnsFileCache.h"
#include "packet/NameMemo.h"
#include "platform/FileChangeMonitor.h"

class AsyncNameResolver;
class CSettingsStore;
class ReceiveSettingsSource;
class Resolver;
class SystemResolver;

class AddressNames {
public:
    // resolver and names are not owned; a null resolver uses the system resolver. With names, an
    // address never waits for a lookup: its name is shown when already known, the dotted address
    // otherwise (names then reports the answer later). Without names, resolver is asked and waited for.
    AddressNames(Resolver* resolver, AsyncNameResolver* names);
    ~AddressNames();
    AddressNames(const AddressNames&) = delete;
    AddressNames& operator=(const AddressNames&) = delete;

    // The resolver that is waited for (also for the system protocol database).
    Resolver& WaitingResolver() { return *m_resolver; }
    // A new datagram is at hand: the lookups' clock and memo are looked at afresh for it.
    void NextDatagram()
    {
        m_lookupNow.reset();
        m_memoRenewed = false;
    }
    // Replaces an address column's text by its host name when "AutoDNSResolve" is on and a name is
    // found; an empty text (not captured) stays empty.
    void Resolve(std::string& address, DatagramRecord::AddressKey& key, ReceiveSettingsSource& settings);
    // The host name of a dotted address (DNS file, then resolver), empty when none is found; waits
    // for the resolver.
    std::string ResolveAddress(const std::string& address, const CSettingsStore& settings);

private:
    // Resolve through the asynchronous lookups: an answer is reused while the settings file, the
    // DNS file and the lookups' answers are unchanged and its time has not run out.
    void ResolveWithoutWaiting(std::string& address, DatagramRecord::AddressKey& key,
                               ReceiveSettingsSource& settings);
    // Reads the name settings when they changed and drops memo entries that no longer hold.
    void RenewMemo(ReceiveSettingsSource& settings);

    std::unique_ptr<SystemResolver> m_systemResolver;  // used when no resolver was given
    Resolver* m_resolver;
    AsyncNameResolver* m_names;
    DnsFileCache m_dnsFile;
    // The name settings as of m_settingsGeneration, for the asynchronous path.
    bool m_settingsValid = false;
    std::uint64_t m_settingsGeneration = 0;
    bool m_autoResolve = false;
    std::optional<FileChangeMonitor::Registration> m_dnsFileInUse;  // none: no DNS file
    NameMemo m_memo;
    bool m_memoRenewed = false;  // RenewMemo ran for this datagram
    // The lookups' clock, read at most once per datagram (by the first address that needs it).
    std::optional<NameMemo::TimePoint> m_lookupNow;
};
