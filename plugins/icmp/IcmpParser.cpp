// The ICMP parser plug-in: type and code of the message that follows the IPv4 header.
#include "plugins/common/TypeCodeParser.h"

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* datagram)
{
    return ParseTypeAndCode(datagram);
}
