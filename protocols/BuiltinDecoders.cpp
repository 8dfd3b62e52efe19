// The built-in decoders: transport fields read after the IPv4 header (its length field x 4), big-endian.
#include "protocols/BuiltinDecoders.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "packet/CPacket.h"
#include "parser_api/DatagramBytes.h"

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

// The texts are built on the stack, without a format call or an allocation per datagram.
char* Put(char* at, std::string_view text)
{
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char* PutNumber(char* at, std::uint32_t number)
{
    return std::to_chars(at, at + 10, number).ptr;
}

// The decimal text of number in digits (room for 10 characters).
std::string_view Decimal(char* digits, std::uint32_t number)
{
    return {digits, static_cast<std::size_t>(PutNumber(digits, number) - digits)};
}

void DecodeTypeAndCode(CPacket& packet, Datagram datagram)
{
    const TransportPlace place = LocateTransport(datagram);
    if (DecodedWithoutTransport(packet, place))
        return;
    char text[48];
    char* end = Put(text, "Type (");
    end = PutNumber(end, DatagramByte(datagram, place.offset));
    end = Put(end, ")   Code (");
    end = PutNumber(end, DatagramByte(datagram, place.offset + 1));
    end = Put(end, ")");
    const std::string_view view(text, static_cast<std::size_t>(end - text));
    packet.SetOther(view);
    packet.SetDetail(view);
}

void DecodePorts(CPacket& packet, Datagram datagram)
{
    const TransportPlace place = LocateTransport(datagram);
    if (DecodedWithoutTransport(packet, place))
        return;
    char sourceDigits[12];
    char destinationDigits[12];
    const std::string_view source = Decimal(sourceDigits, DatagramRead16(datagram, place.offset));
    const std::string_view destination = Decimal(destinationDigits, DatagramRead16(datagram, place.offset + 2));
    char text[64];
    char* end = Put(text, "Src. Port (");
    end = Put(end, source);
    end = Put(end, ")   Dst. Port (");
    end = Put(end, destination);
    end = Put(end, ")");
    const std::string_view view(text, static_cast<std::size_t>(end - text));
    packet.SetOther(view);
    packet.SetDetail(view);
    packet.SetPorts(source, destination);
}

}  // namespace

void DecodeIcmp(CPacket& packet, Datagram datagram)
{
    DecodeTypeAndCode(packet, datagram);
}

void DecodeIgmp(CPacket& packet, Datagram datagram)
{
    DecodeTypeAndCode(packet, datagram);
}

void DecodeTcp(CPacket& packet, Datagram datagram)
{
    DecodePorts(packet, datagram);
}

void DecodeUdp(CPacket& packet, Datagram datagram)
{
    DecodePorts(packet, datagram);
}

void DecodeBuiltin(CPacket& packet, Datagram datagram)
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

bool TransportCutShort(const CPacket& packet, Datagram datagram)
{
    if (!packet.IsCut())
        return false;
    const std::size_t captured = packet.CapturedLength();
    if (captured < 20)
        return true;
    // The header length is weighed against the datagram's whole length: one that reaches past
    // what was captured may still be sound.
    const std::size_t headerLength = (DatagramByte(datagram, 0) & 0x0fU) * 4U;
    if (headerLength < 20 || headerLength > packet.OriginalLength())
        return false;  // a bad header length: nothing is read after the fixed header
    if ((DatagramRead16(datagram, 6) & 0x1fffU) != 0)
        return false;  // a later fragment: as above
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
    return captured < headerLength + transportHeader;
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
