// The packet record of one datagram: its row texts, port and detail texts, and whether it is listed.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "CachedSettings.h"
#include "DnsFileCache.h"
#include "FileChangeMonitor.h"
#include "FilterRuleCache.h"
#include "NameMemo.h"
#include "PacketLogWriter.h"
#include "ParserApi.h"
#include "ProtocolDbCache.h"

class AsyncNameResolver;
class ProtocolStage;
class Resolver;
class SystemResolver;

class CPacket {
public:
    // stage, resolver and names are not owned; a null stage leaves protocol names to the built-in
    // table and the decoder and plug-in steps empty, a null resolver uses the system resolver.
    // With names, the address getters never wait for a lookup: they show the name when it is
    // already known and the dotted address otherwise (names then reports the answer later).
    // Without names, they ask resolver and wait for it.
    // The settings file is located once, here; the rule files, the DNS file and the system
    // protocol database are read again only after they change on disk.
    explicit CPacket(ProtocolStage* stage = nullptr, Resolver* resolver = nullptr,
                     AsyncNameResolver* names = nullptr);
    virtual ~CPacket();
    CPacket(const CPacket&) = delete;
    CPacket& operator=(const CPacket&) = delete;

    // Rebuilds every text from the datagram, applies the filter, runs the plug-in step and writes
    // the log record of an accepted datagram when logging is set. when is the capture time.
    int Process(const WSABUF& datagram, bool logging, const std::timespec& when);

    bool IsAccepted() const { return m_accepted; }
    std::string GetTimeText() const { return m_time; }
    std::string GetProtocolText() const { return m_protocol; }
    std::string GetOtherText() const { return m_other; }
    // The address texts, replaced by host names when "AutoDNSResolve" is on and a name is found.
    std::string GetSourceText();
    std::string GetDestinationText();

    // The processing steps, also callable on their own.
    // Sets m_accepted from the rule files of Resource/Filter.
    void ApplyFilter(const WSABUF& datagram);
    // Appends the log record to the file named by "LogFileName".
    void WriteLog(const WSABUF& datagram);
    // The host name of a dotted address (DNS file, then resolver), empty when none is found; waits
    // for the resolver.
    std::string ResolveAddress(const std::string& address);
    // Log records that could not be written since this record was made.
    std::uint64_t FailedLogWrites() const { return m_log.FailedWrites(); }
    // Log records gathered and written together (the capture engine does this); the owner flushes
    // them when no datagram follows soon, and FlushLogIfDue writes those kept too long already.
    void SetLogGathering(bool on) { m_log.SetGathering(on); }
    void FlushLog() { m_log.Flush(); }
    void FlushLogIfDue() { m_log.FlushIfDue(); }
    bool LogPending() const { return m_log.HasPending(); }

    // Fields read and written by the filter, decoders, plug-in host and log.
    const std::string& ProtocolNumber() const { return m_protocolNumber; }
    const std::string& Source() const { return m_source; }
    const std::string& Destination() const { return m_destination; }
    const std::string& SourcePort() const { return m_sourcePort; }
    const std::string& DestinationPort() const { return m_destinationPort; }
    const std::string& Detail() const { return m_detail; }
    void SetAccepted(bool accepted) { m_accepted = accepted; }
    void SetOther(std::string other) { m_other = std::move(other); }
    void SetDetail(std::string detail) { m_detail = std::move(detail); }
    void SetPorts(std::string sourcePort, std::string destinationPort)
    {
        m_sourcePort = std::move(sourcePort);
        m_destinationPort = std::move(destinationPort);
    }

private:
    void MakeTimeText(const std::timespec& when);
    // The address text, or its host name when "AutoDNSResolve" is on and one is found.
    // An address column's 32-bit address, and whether its text is still the dotted form of it.
    struct AddressKey {
        std::uint32_t address = 0;
        bool dotted = false;
    };
    void ResolveField(std::string& address, AddressKey& key);
    // The same through the asynchronous lookups: an answer is reused while the settings file, the DNS file
    // and the lookups' answers are unchanged and its time has not run out.
    void ResolveFieldWithoutWaiting(std::string& address, AddressKey& key);
    // Reads the name settings when they changed and drops memo entries that no longer hold.
    void RenewNameMemo();

    // The received bytes (at most the receive buffer's size; none when buf is null).
    static std::string_view Received(const WSABUF& datagram);

    bool m_accepted = true;
    std::string m_destination;
    std::string m_destinationPort;
    std::string m_protocolNumber;
    std::string m_other;
    std::string m_detail;
    std::string m_protocol;
    std::string m_source;
    std::string m_sourcePort;
    std::string m_time;

    ProtocolStage* m_stage;
    std::unique_ptr<SystemResolver> m_systemResolver;  // used when no resolver was given
    Resolver* m_resolver;
    AsyncNameResolver* m_names;
    CachedSettings m_settings;
    FilterRuleCache m_filter;
    ProtocolDbCache m_protocolDb;
    DnsFileCache m_dnsFile;
    PacketLogWriter m_log;
    // The name settings as of m_nameSettingsGeneration, for the asynchronous path.
    bool m_nameSettingsValid = false;
    std::uint64_t m_nameSettingsGeneration = 0;
    bool m_autoResolve = false;
    std::optional<FileChangeMonitor::Registration> m_dnsFileInUse;  // none: no DNS file
    NameMemo m_nameMemo;
    bool m_nameMemoRenewed = false;  // RenewNameMemo ran for this datagram
    AddressKey m_sourceKey;
    AddressKey m_destinationKey;
    // The lookups' clock, read at most once per datagram (by the first getter that needs it).
    std::optional<NameMemo::TimePoint> m_lookupNow;
    std::time_t m_timeSecond = 0;  // the second m_timeText was made for
    std::string m_timeText;
};
