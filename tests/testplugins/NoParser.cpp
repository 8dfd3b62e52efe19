// Test plug-in that exports functions with names close to Parser, but not Parser itself.
#include "parser_api/ParserApi.h"

HALVERN_PARSER_EXPORT ParserResult parser(const WSABUF* /*datagram*/)
{
    return ParserResult{"lower case", "", "lower case"};
}

HALVERN_PARSER_EXPORT ParserResult ParserEx(const WSABUF* /*datagram*/)
{
    return ParserResult{"longer name", "", "longer name"};
}
