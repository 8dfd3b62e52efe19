// Test plug-in that answers, as its own texts, the very text a failed call shows.
#include "parser_api/ParserApi.h"

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* /*datagram*/)
{
    return ParserResult{"error while processing dll function", "", "error while processing dll function"};
}
