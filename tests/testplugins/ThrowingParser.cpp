// Test plug-in whose Parser always throws: a standard exception, or an int with FIXTURE_THROW_INT.
#include <stdexcept>

#include "parser_api/ParserApi.h"

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* /*datagram*/)
{
#ifdef FIXTURE_THROW_INT
    throw 42;
#else
    throw std::runtime_error("plug-in failure");
#endif
}
