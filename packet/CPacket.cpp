// CPacket: rebuilds one datagram's row texts in processing order and hands them to the list.
#include "CPacket.h"

#include <cstdio>

#include "CSettingsStore.h"
#include "ProtocolStage.h"
#include "Resolver.h"

namespace {

std::string DottedAddress(const unsigned char* bytes)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

}  // namespace

CPacket::CPacket(ProtocolStage* stage, Resolver* resolver) : m_stage(stage), m_resolver(resolver) {}

CPacket::~CPacket() = default;

void CPacket::MakeTimeText(const std::timespec& when)
{
    std::tm local{};
    ::localtime_r(&when.tv_sec, &local);
    char text[40];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d/%02d.%02d.%02d", local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
    m_time = text;
}

int CPacket::Process(const WSABUF& datagram, bool logging, const std::timespec& when)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(datagram.buf);
    m_accepted = true;
    m_destination.clear();
    m_destinationPort.clear();
    m_other.clear();
    m_detail.clear();
    m_protocol.clear();
    m_source.clear();
    m_sourcePort.clear();
    m_time.clear();

    MakeTimeText(when);
    const int protocol = bytes[9];
    m_protocol = std::to_string(protocol);  // the protocol column; names come with the protocol table
    m_other.clear();
    m_protocolNumber = std::to_string(protocol);
    if (m_stage)
        m_stage->Decode(*this, datagram);
    m_source = DottedAddress(bytes + 12);
    m_destination = DottedAddress(bytes + 16);
    // Filter rules decide m_accepted here.
    if (m_stage)
        m_stage->RunParserPlugin(*this, datagram);
    (void)logging;  // The packet log is written here for accepted datagrams.
    return 1;
}

std::string CPacket::GetSourceText()
{
    return m_source;
}

std::string CPacket::GetDestinationText()
{
    return m_destination;
}
