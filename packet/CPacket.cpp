// CPacket: rebuilds one datagram's row texts in processing order and hands them to the list.
#include "packet/CPacket.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/FileChangeMonitor.h"
#include "packet/FilterRules.h"
#include "packet/PacketLog.h"
#include "packet/ProtocolNames.h"
#include "packet/ProtocolStage.h"

namespace {

// The four address bytes at offset as one number, first byte highest (zero past the received length).
std::uint32_t AddressNumber(std::string_view bytes, std::size_t offset)
{
    std::uint32_t number = 0;
    for (std::size_t i = offset; i < offset + 4; ++i)
        number = number << 8 | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0U);
    return number;
}

// Sets text to the dotted form of the four address bytes at offset.
void AssignDottedAddress(std::string& text, std::string_view bytes, std::size_t offset)
{
    // Bytes past the received length read as zero, as in the cleared receive buffer.
    auto at = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0U; };
    // "%u.%u.%u.%u" without the cost of a format call for every datagram.
    char buffer[20];
    char* end = std::to_chars(buffer, buffer + 3, at(offset)).ptr;
    for (std::size_t i = 1; i < 4; ++i) {
        *end++ = '.';
        end = std::to_chars(end, end + 3, at(offset + i)).ptr;
    }
    text.assign(buffer, end);
}

}  // namespace

CPacket::CPacket(ProtocolStage* stage, Resolver* resolver, AsyncNameResolver* names)
    : m_stage(stage),
      m_addressNames(resolver, names),
      m_settings(FileChangeMonitor::Shared()),
      m_filter(FileChangeMonitor::Shared()),
      m_protocolDb(m_addressNames.WaitingResolver(), FileChangeMonitor::Shared())
{
}

CPacket::~CPacket() = default;

std::string_view CPacket::Received(Datagram datagram)
{
    return datagram.Chars().substr(0, kReceiveBufferSize);
}

void CPacket::MakeTimeText(const std::timespec& when)
{
    m_record->m_time = m_timeText.Text(when.tv_sec);
}

void CPacket::Process(Datagram datagram, bool logging, const std::timespec& when, std::uint32_t originalLength)
{
    ProcessUntilPlugin(datagram, when, originalLength);
    if (m_stage)
        m_stage->RunParserPlugin(*this, datagram);
    if (m_record->m_accepted && logging)
        WriteLog(datagram);
}

void CPacket::FinishProcess(Datagram datagram, bool logging, PluginResult result)
{
    const bool texts = result.kind == PluginResult::Kind::Texts;
    ApplyPluginResult(std::move(result));
    if (texts && m_stage)
        m_stage->CheckPluginTexts(*this, datagram);
    if (m_record->m_accepted && logging)
        WriteLog(datagram);
}

void CPacket::ApplyPluginResult(PluginResult result)
{
    switch (result.kind) {
    case PluginResult::Kind::Unchanged:
        break;
    case PluginResult::Kind::Texts:
        m_record->m_other = std::move(result.summary);
        m_record->m_detail = std::move(result.detail);
        break;
    case PluginResult::Kind::Failed:
        // Listed and logged even when a filter rule had rejected it.
        m_record->m_other = PluginResult::kErrorText;
        m_record->m_detail = PluginResult::kErrorText;
        m_record->m_accepted = true;
        break;
    }
}

void CPacket::SwapRecord(std::unique_ptr<DatagramRecord>& record)
{
    m_record.swap(record);
    m_addressNames.NextDatagram();
}

void CPacket::ProcessUntilPlugin(Datagram datagram, const std::timespec& when, std::uint32_t originalLength)
{
    const std::string_view bytes = Received(datagram);
    m_record->Clear();
    m_record->m_capturedLength = static_cast<std::uint32_t>(bytes.size());
    m_record->m_originalLength = std::max(originalLength, m_record->m_capturedLength);
    // A field is shown only when its bytes were captured; a whole short datagram reads as zeros.
    const std::size_t known = IsCut() ? bytes.size() : kReceiveBufferSize;
    m_addressNames.NextDatagram();

    MakeTimeText(when);
    const int protocol = bytes.size() > 9 ? static_cast<unsigned char>(bytes[9]) : 0;
    if (known > 9) {
        const ProtocolDbEntry* systemEntry =
            m_settings.Current().useWindowsProtocol ? m_protocolDb.Lookup(protocol) : nullptr;
        m_record->m_protocol = ProtocolColumnText(protocol, systemEntry, m_stage);
        char digits[4];
        m_record->m_protocolNumber.assign(digits, std::to_chars(digits, digits + sizeof digits, protocol).ptr);
    }
    if (m_stage)
        m_stage->Decode(*this, datagram);
    if (known >= 16) {
        AssignDottedAddress(m_record->m_source, bytes, 12);
        m_record->m_sourceKey = DatagramRecord::AddressKey{AddressNumber(bytes, 12), true};
    }
    if (known >= 20) {
        AssignDottedAddress(m_record->m_destination, bytes, 16);
        m_record->m_destinationKey = DatagramRecord::AddressKey{AddressNumber(bytes, 16), true};
    }
    ApplyFilter(datagram);
}

void CPacket::ApplyFilter(Datagram datagram)
{
    // The record's own texts, in the order of the field files, without copying them.
    DatagramRecord& r = *m_record;
    r.m_accepted = m_filter.Apply({&r.m_protocolNumber, &r.m_source, &r.m_sourcePort, &r.m_destination,
                                   &r.m_destinationPort},
                                  Received(datagram));
}

void CPacket::WriteLog(Datagram datagram)
{
    const LogRecordFields fields{m_record->m_time, m_record->m_protocol, m_record->m_source, m_record->m_destination,
                                 m_record->m_detail};
    m_log.Write(m_settings.Current().logFileName, fields, Received(datagram));
}

std::string CPacket::ResolveAddress(const std::string& address)
{
    return m_addressNames.ResolveAddress(address, m_settings.Store());
}

std::string CPacket::LookUpSourceText()
{
    m_addressNames.Resolve(m_record->m_source, m_record->m_sourceKey, m_settings);
    return m_record->m_source;
}

std::string CPacket::LookUpDestinationText()
{
    m_addressNames.Resolve(m_record->m_destination, m_record->m_destinationKey, m_settings);
    return m_record->m_destination;
}
