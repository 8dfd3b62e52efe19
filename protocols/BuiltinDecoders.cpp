// The built-in decoders: transport fields read at fixed positions from byte 20, big-endian.
#include "BuiltinDecoders.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "CPacket.h"
#include "DatagramBytes.h"

namespace {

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

void DecodeTypeAndCode(CPacket& packet, const WSABUF& datagram)
{
    char text[48];
    char* end = Put(text, "Type (");
    end = PutNumber(end, DatagramByte(datagram, 20));
    end = Put(end, ")   Code (");
    end = PutNumber(end, DatagramByte(datagram, 21));
    end = Put(end, ")");
    const std::string_view view(text, static_cast<std::size_t>(end - text));
    packet.SetOther(view);
    packet.SetDetail(view);
}

void DecodePorts(CPacket& packet, const WSABUF& datagram)
{
    char sourceDigits[12];
    char destinationDigits[12];
    const std::string_view source = Decimal(sourceDigits, DatagramRead16(datagram, 20));
    const std::string_view destination = Decimal(destinationDigits, DatagramRead16(datagram, 22));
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
