// Test plug-in whose Parser never returns: it sleeps forever, or spins with FIXTURE_SPIN.
#include <unistd.h>

#include "parser_api/ParserApi.h"

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* /*datagram*/)
{
#ifdef FIXTURE_SPIN
    volatile unsigned long turns = 0;
    for (;;)
        turns = turns + 1;
#else
    for (;;)
        ::pause();
#endif
}
