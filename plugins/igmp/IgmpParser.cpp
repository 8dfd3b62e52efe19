// The IGMP parser plug-in: the same type-and-code decoder as the ICMP plug-in.
#include "plugins/common/TypeCodeParser.h"

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* datagram)
{
    return ParseTypeAndCode(datagram);
}
