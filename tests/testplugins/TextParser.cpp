// Test plug-in with fixed texts and a call counter: it shows which file was loaded and whether it stayed loaded.
#include <string>

#include "parser_api/ParserApi.h"

namespace {
int calls = 0;  // starts again at 0 each time the library is loaded
}

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* /*datagram*/)
{
    ++calls;
    return ParserResult{"plug-in " FIXTURE_NAME " call " + std::to_string(calls), "extra " FIXTURE_NAME,
                        "detail " FIXTURE_NAME};
}
