// Test plug-in whose Parser dies: a null-pointer read, or abort() with FIXTURE_ABORT.
#include <cstdlib>
#include <string>

#include "parser_api/ParserApi.h"

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* /*datagram*/)
{
#ifdef FIXTURE_ABORT
    std::abort();
#else
    volatile int* nowhere = nullptr;
    return ParserResult{std::to_string(*nowhere), "", ""};
#endif
}
