// The built-in decoders: transport fields read after the IPv4 header (its length field x 4), big-endian.
#include "BuiltinDecoders.h"

#include <cstdio>
#include <string>

#include "CPacket.h"
#include "DatagramBytes.h"

namespace {

// A datagram without a transport header gets the reason as both texts and no fields.
bool DecodedWithoutTransport(CPacket& packet, const TransportPlace& place)
{
    char text[48];
    if (!NoTransportText(place, text, sizeof text))
        return false;
    packet.SetOther(text);
    packet.SetDetail(text);
    return true;
}

void DecodeTypeAndCode(CPacket& packet, const WSABUF& datagram)
{
    const TransportPlace place = LocateTransport(datagram);
    if (DecodedWithoutTransport(packet, place))
        return;
    char text[48];
    std::snprintf(text, sizeof text, "Type (%d)   Code (%d)", static_cast<int>(DatagramByte(datagram, place.offset)),
                  static_cast<int>(DatagramByte(datagram, place.offset + 1)));
    packet.SetOther(text);
    packet.SetDetail(text);
}

void DecodePorts(CPacket& packet, const WSABUF& datagram)
{
    const TransportPlace place = LocateTransport(datagram);
    if (DecodedWithoutTransport(packet, place))
        return;
    std::string sourcePort = std::to_string(DatagramRead16(datagram, place.offset));
    std::string destinationPort = std::to_string(DatagramRead16(datagram, place.offset + 2));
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

bool TransportCutShort(const CPacket& packet, const WSABUF& datagram)
{
    if (!packet.IsCut())
        return false;
    const std::size_t captured = packet.CapturedLength();
    if (captured < 20)
        return true;
    const TransportPlace place = LocateTransport(datagram);
    if (place.kind != TransportPlace::Kind::Header)
        return false;  // nothing is read after the fixed header
    std::size_t transportHeader = 0;
    switch (DatagramProtocol(datagram)) {
    case 1:
    case 2:
    case 17:
        transportHeader = 8;
        break;
    case 6:
        transportHeader = 20;
        break;
    default:
        break;
    }
    return captured < place.offset + transportHeader;
}

void MarkTruncated(CPacket& packet)
{
    char text[64];
    std::snprintf(text, sizeof text, "Truncated (%u of %u bytes)", static_cast<unsigned>(packet.CapturedLength()),
                  static_cast<unsigned>(packet.OriginalLength()));
    packet.SetOther(text);
    packet.SetDetail(text);
    packet.SetPorts({}, {});
}
