// The ICMP parser plug-in: type and code of the message that follows the IPv4 header.
#include "TypeCodeParser.h"

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* datagram)
{
    return ParseTypeAndCode(datagram);
}
