// The built-in decoders: transport fields read at fixed positions from byte 20, big-endian.
#include "BuiltinDecoders.h"

#include <cstdio>
#include <string>

#include "CPacket.h"
#include "DatagramBytes.h"

namespace {

void DecodeTypeAndCode(CPacket& packet, const WSABUF& datagram)
{
    char text[48];
    std::snprintf(text, sizeof text, "Type (%d)   Code (%d)", static_cast<int>(DatagramByte(datagram, 20)),
                  static_cast<int>(DatagramByte(datagram, 21)));
    packet.SetOther(text);
    packet.SetDetail(text);
}

void DecodePorts(CPacket& packet, const WSABUF& datagram)
{
    std::string sourcePort = std::to_string(DatagramRead16(datagram, 20));
    std::string destinationPort = std::to_string(DatagramRead16(datagram, 22));
    std::string text = "Src. Port (" + sourcePort + ")   Dst. Port (" + destinationPort + ")";
    packet.SetOther(text);
    packet.SetDetail(std::move(text));
    packet.SetPorts(std::move(sourcePort), std::move(destinationPort));
}

}  // namespace

void DecodeIcmp(CPacket& packet, const WSABUF& datagram)
{
    DecodeTypeAndCode(packet, datagram);
}

void DecodeIgmp(CPacket& packet, const WSABUF& datagram)
{
    DecodeTypeAndCode(packet, datagram);
}

void DecodeTcp(CPacket& packet, const WSABUF& datagram)
{
    DecodePorts(packet, datagram);
}

void DecodeUdp(CPacket& packet, const WSABUF& datagram)
{
    DecodePorts(packet, datagram);
}

void DecodeBuiltin(CPacket& packet, const WSABUF& datagram)
{
    switch (DatagramProtocol(datagram)) {
    case 1:
        DecodeIcmp(packet, datagram);
        break;
    case 2:
        DecodeIgmp(packet, datagram);
        break;
    case 6:
        DecodeTcp(packet, datagram);
        break;
    case 17:
        DecodeUdp(packet, datagram);
        break;
    default:
        break;
    }
}
