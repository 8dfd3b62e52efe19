// Test plug-in that reports what it sees of the receive buffer; with FIXTURE_WRITE it writes into it.
#include <cstdint>
#include <string>

#include "parser_api/ParserApi.h"

HALVERN_PARSER_EXPORT ParserResult Parser(const WSABUF* datagram)
{
#ifdef FIXTURE_WRITE
    datagram->buf[datagram->len] = 1;  // not allowed: the buffer is the program's
#endif
    const auto* bytes = reinterpret_cast<const unsigned char*>(datagram->buf);
    unsigned long beyond = 0;  // sum of every byte from len to the end of the buffer
    for (std::uint32_t i = datagram->len; i < kReceiveBufferSize; ++i)
        beyond += bytes[i];
    unsigned long inside = 0;  // sum of the datagram's bytes
    for (std::uint32_t i = 0; i < datagram->len; ++i)
        inside += bytes[i];
    return ParserResult{"len " + std::to_string(datagram->len) + " inside " + std::to_string(inside) +
                            " beyond " + std::to_string(beyond),
                        "", "last " + std::to_string(bytes[kReceiveBufferSize - 1])};
}
