// One datagram on the receive thread between its receipt and its row: its bytes, time, length and logging.
#pragma once

#include <cstdint>
#include <ctime>

#include "parser_api/Datagram.h"

struct DatagramAtHand {
    // Its captured bytes: lent by the source until the next receive, or the plug-in step's copy
    // until the wait line drops it.
    Datagram datagram;
    std::timespec when{};         // its capture time
    std::uint32_t wireBytes = 0;  // its length on the wire, at least its captured length
    bool logging = false;         // the engine's logging flag when it was received
};
