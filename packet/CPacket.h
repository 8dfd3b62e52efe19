// The packet record: processes each datagram into its row texts, port and detail texts, and whether it is listed.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "settings/ReceiveSettingsSource.h"
#include "packet/AddressNames.h"
#include "packet/DatagramRecord.h"
#include "packet/FilterRuleCache.h"
#include "packet/PacketLogWriter.h"
#include "parser_api/Datagram.h"
#include "packet/PluginPipeline.h"
#include "packet/ProtocolDbCache.h"
#include "packet/TimeTextCache.h"

class AsyncNameResolver;
class ProtocolStage;
class Resolver;

class CPacket {
public:
    // stage, resolver and names are not owned; a null stage leaves protocol names to the built-in
    // table and the decoder and plug-in steps empty, a null resolver uses the system resolver.
    // With names, the address lookups never wait: they show the name when it is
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
    // originalLength is the datagram's length on the wire when the capture kept only its first
    // datagram.Size() bytes (a capture file's record cut short); 0 or datagram.Size(): all of it is here.
    // Fields of a cut datagram that lie beyond its captured bytes stay empty, where the bytes of a
    // whole but short datagram read as zero.
    void Process(Datagram datagram, bool logging, const std::timespec& when, std::uint32_t originalLength = 0);
    // Process in two halves around the plug-in step, for a datagram whose plug-in runs while later
    // datagrams are processed: everything before the plug-in step, then (once its result is in)
    // the result and the log record.
    void ProcessUntilPlugin(Datagram datagram, const std::timespec& when, std::uint32_t originalLength = 0);
    void FinishProcess(Datagram datagram, bool logging, PluginResult result);
    // A plug-in's answer: its texts, or the error text (then the datagram is listed even when a
    // filter rule rejected it); Unchanged keeps the built-in texts.
    void ApplyPluginResult(PluginResult result);

    // Exchanges the record's per-datagram state with record (not null), whole: a datagram that
    // waits for its plug-in keeps its texts there while this record processes others.
    void SwapRecord(std::unique_ptr<DatagramRecord>& record);

    // From now on this record resolves no names, whatever the settings file holds (-n).
    void TurnNamesOff() { m_settings.TurnNamesOff(); }
    // The settings snapshot this record works with, taken again when the settings file changed.
    const ReceiveSettings& Settings() { return m_settings.Current(); }

    bool IsAccepted() const { return m_record->m_accepted; }
    std::string GetTimeText() const { return m_record->m_time; }
    std::string GetProtocolText() const { return m_record->m_protocol; }
    std::string GetOtherText() const { return m_record->m_other; }
    // The address texts, replaced by host names when "AutoDNSResolve" is on and a name is found.
    // Not plain getters: each looks the name up, starting an asynchronous lookup when the answer
    // is not known yet, and keeps the name in the record.
    std::string LookUpSourceText();
    std::string LookUpDestinationText();

    // The processing steps, also callable on their own.
    // Sets m_accepted from the rule files of Resource/Filter.
    void ApplyFilter(Datagram datagram);
    // Appends the log record to the file named by "LogFileName".
    void WriteLog(Datagram datagram);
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

    // Fields read and written by the filter, decoders, plug-in caller and log.
    const std::string& ProtocolNumber() const { return m_record->m_protocolNumber; }
    const std::string& Source() const { return m_record->m_source; }
    const std::string& Destination() const { return m_record->m_destination; }
    const std::string& SourcePort() const { return m_record->m_sourcePort; }
    const std::string& DestinationPort() const { return m_record->m_destinationPort; }
    const std::string& Detail() const { return m_record->m_detail; }
    // The bytes of the datagram at hand and its length on the wire; the datagram was cut short by
    // the capture when the second is larger.
    std::uint32_t CapturedLength() const { return m_record->m_capturedLength; }
    std::uint32_t OriginalLength() const { return m_record->m_originalLength; }
    bool IsCut() const { return m_record->m_originalLength > m_record->m_capturedLength; }
    const std::string& Time() const { return m_record->m_time; }
    const std::string& Protocol() const { return m_record->m_protocol; }
    const std::string& Other() const { return m_record->m_other; }
    void SetAccepted(bool accepted) { m_record->m_accepted = accepted; }
    // The texts are copied into the record's own strings, whose room is kept from one datagram to
    // the next: no allocation per datagram.
    void SetOther(std::string_view other) { m_record->m_other.assign(other); }
    void SetDetail(std::string_view detail) { m_record->m_detail.assign(detail); }
    void SetPorts(std::string_view sourcePort, std::string_view destinationPort)
    {
        m_record->m_sourcePort.assign(sourcePort);
        m_record->m_destinationPort.assign(destinationPort);
    }

private:
    void MakeTimeText(const std::timespec& when);
    // The received bytes, at most the receive buffer's size.
    static std::string_view Received(Datagram datagram);

    std::unique_ptr<DatagramRecord> m_record = std::make_unique<DatagramRecord>();  // the datagram at hand

    ProtocolStage* m_stage;
    AddressNames m_addressNames;  // before m_protocolDb, which asks its waiting resolver
    ReceiveSettingsSource m_settings;
    FilterRuleCache m_filter;
    ProtocolDbCache m_protocolDb;
    PacketLogWriter m_log;
    TimeTextCache m_timeText;  // one text per second of capture time
};
