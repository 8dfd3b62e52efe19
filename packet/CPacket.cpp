// CPacket: rebuilds one datagram's row texts in processing order and hands them to the list.
#include "CPacket.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "AsyncNameResolver.h"
#include "CSettingsStore.h"
#include "FileChangeMonitor.h"
#include "FilterRules.h"
#include "NameResolution.h"
#include "PacketLog.h"
#include "ProtocolNames.h"
#include "ProtocolStage.h"
#include "Resolver.h"

namespace {

// The four address bytes at offset as one number, first byte highest (zero past the received length).
std::uint32_t AddressNumber(std::string_view bytes, std::size_t offset)
{
    std::uint32_t number = 0;
    for (std::size_t i = offset; i < offset + 4; ++i)
        number = number << 8 | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0U);
    return number;
}

std::string DottedAddress(std::string_view bytes, std::size_t offset)
{
    // Bytes past the received length read as zero, as in the cleared receive buffer.
    auto at = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0U; };
    // "%u.%u.%u.%u" without the cost of a format call for every datagram.
    char text[20];
    char* end = std::to_chars(text, text + 3, at(offset)).ptr;
    for (std::size_t i = 1; i < 4; ++i) {
        *end++ = '.';
        end = std::to_chars(end, end + 3, at(offset + i)).ptr;
    }
    return std::string(text, end);
}

}  // namespace

CPacket::CPacket(ProtocolStage* stage, Resolver* resolver, AsyncNameResolver* names)
    : m_stage(stage),
      m_systemResolver(resolver ? nullptr : std::make_unique<SystemResolver>()),
      m_resolver(resolver ? resolver : m_systemResolver.get()),
      m_names(names),
      m_settings(FileChangeMonitor::Shared()),
      m_filter(FileChangeMonitor::Shared()),
      m_protocolDb(*m_resolver, FileChangeMonitor::Shared()),
      m_dnsFile(FileChangeMonitor::Shared())
{
}

CPacket::~CPacket() = default;

std::string_view CPacket::Received(const WSABUF& datagram)
{
    if (datagram.buf == nullptr)
        return {};
    return {datagram.buf, std::min<std::size_t>(datagram.len, kReceiveBufferSize)};
}

void CPacket::MakeTimeText(const std::timespec& when)
{
    // Formatted once per second: every datagram of that second gets the same text.
    if (!m_timeText.empty() && when.tv_sec == m_timeSecond) {
        m_time = m_timeText;
        return;
    }
    std::tm local{};
    ::localtime_r(&when.tv_sec, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d/%02d.%02d.%02d", local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    m_time = text;
    m_timeText = m_time;
    m_timeSecond = when.tv_sec;
}

int CPacket::Process(const WSABUF& datagram, bool logging, const std::timespec& when)
{
    const std::string_view bytes = Received(datagram);
    m_accepted = true;
    m_destination.clear();
    m_destinationPort.clear();
    m_other.clear();
    m_detail.clear();
    m_protocol.clear();
    m_source.clear();
    m_sourcePort.clear();
    m_time.clear();
    m_lookupNow.reset();
    m_nameMemoRenewed = false;

    MakeTimeText(when);
    const int protocol = bytes.size() > 9 ? static_cast<unsigned char>(bytes[9]) : 0;
    const ProtocolDbEntry* systemEntry =
        m_settings.GetBool("UseWindowsProtocol") ? m_protocolDb.Lookup(protocol) : nullptr;
    m_protocol = ProtocolColumnText(protocol, systemEntry, m_stage);
    m_other.clear();
    m_protocolNumber = std::to_string(protocol);
    if (m_stage)
        m_stage->Decode(*this, datagram);
    m_source = DottedAddress(bytes, 12);
    m_destination = DottedAddress(bytes, 16);
    m_sourceKey = AddressKey{AddressNumber(bytes, 12), true};
    m_destinationKey = AddressKey{AddressNumber(bytes, 16), true};
    ApplyFilter(datagram);
    if (m_stage)
        m_stage->RunParserPlugin(*this, datagram);
    if (m_accepted && logging)
        WriteLog(datagram);
    return 1;
}

void CPacket::ApplyFilter(const WSABUF& datagram)
{
    const FilterFields fields{m_protocolNumber, m_source, m_sourcePort, m_destination, m_destinationPort};
    m_accepted = m_filter.Apply(fields, Received(datagram));
}

void CPacket::WriteLog(const WSABUF& datagram)
{
    const LogRecordFields fields{m_time, m_protocol, m_source, m_destination, m_detail};
    m_log.Write(m_settings.GetString("LogFileName"), fields, Received(datagram));
}

std::string CPacket::ResolveAddress(const std::string& address)
{
    return ::ResolveAddress(address, *m_resolver, m_settings.Store(), m_dnsFile);
}

void CPacket::ResolveField(std::string& address, AddressKey& key)
{
    if (m_names != nullptr) {
        ResolveFieldWithoutWaiting(address, key);
        return;
    }
    if (!m_settings.GetBool("AutoDNSResolve"))
        return;
    if (std::string name = ResolveAddress(address); !name.empty())
        address = std::move(name);
}

void CPacket::RenewNameMemo()
{
    // Everything the answer depends on is read before asking, so a change while asking only
    // makes the next call ask again.
    const std::uint64_t settingsGeneration = m_settings.Generation();
    if (!m_nameSettingsValid || settingsGeneration != m_nameSettingsGeneration) {
        m_autoResolve = m_settings.GetBool("AutoDNSResolve");
        const std::string& path = m_settings.GetBool("UseDNSFile") ? m_settings.GetString("DNSFileLocation") : std::string();
        if (path.empty())
            m_dnsFileInUse.reset();
        else if (!m_dnsFileInUse || m_dnsFileInUse->Path() != path)
            m_dnsFileInUse.emplace(path);
        m_nameSettingsGeneration = settingsGeneration;
        m_nameSettingsValid = true;
    }
    if (!m_autoResolve)
        return;
    FileChangeMonitor& monitor = FileChangeMonitor::Shared();
    m_nameMemo.Renew({settingsGeneration, m_dnsFileInUse ? monitor.Generation(*m_dnsFileInUse) : 0, m_names->Epoch()});
}

void CPacket::ResolveFieldWithoutWaiting(std::string& address, AddressKey& key)
{
    // Both address columns of a datagram share one look at the settings, the DNS file and the lookups.
    if (!m_nameMemoRenewed) {
        RenewNameMemo();
        m_nameMemoRenewed = true;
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
    const std::string* shown = m_nameMemo.Find(key.address, now);
    std::string name;
    if (shown == nullptr) {
        AsyncNameResolver::TimePoint validUntil;
        name = m_names->NameOf(address, dnsFile, validUntil);
        m_nameMemo.Store(key.address, name, validUntil);
        shown = &name;
    }
    if (!shown->empty()) {
        address = *shown;
        key.dotted = false;
    }
}

std::string CPacket::GetSourceText()
{
    ResolveField(m_source, m_sourceKey);
    return m_source;
}

std::string CPacket::GetDestinationText()
{
    ResolveField(m_destination, m_destinationKey);
    return m_destination;
}
