// The size of the capture socket's receive ring (TPACKET_V3), shared by the code that sets it up and maps it.
#pragma once

#include <cstddef>

// 64 blocks of 512 KiB: 32 MiB absorb bursts of a few hundred thousand small datagrams. A ring's
// memory is not bounded by rmem_max, so no CAP_NET_ADMIN (SO_RCVBUFFORCE) is needed for it.
inline constexpr unsigned kRingBlockBytes = 512 * 1024;
inline constexpr unsigned kRingBlockCount = 64;
// Frames of a TPACKET_V3 block have any length; the frame size only has to divide the block.
inline constexpr unsigned kRingFrameBytes = 2048;
// A block that is not full is handed over after this many milliseconds, so a trickle still arrives promptly.
inline constexpr unsigned kRingBlockTimeoutMs = 5;
