// Test plug-in whose Parser answers with empty summary and detail texts.
#include "parser_api/ParserApi.h"

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* /*datagram*/)
{
    return ParserResult{"", "not shown", ""};
}
