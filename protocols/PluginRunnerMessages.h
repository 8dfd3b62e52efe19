// The messages between the program and the plug-in runner over their socket: a ready message, then one request and one response per datagram.
#pragma once

#include <cstdint>

// The runner's first message, sent once its privileges are dropped and its buffer is mapped and
// before it loads anything: a runner that never sends it cannot run plug-ins.
struct RunnerReadyMessage {
    std::uint32_t magic = 0;
};

// A request is this header, the "DLL" text (pathLength bytes) and the datagram (datagramLength
// bytes, at most 65,535). Both ends are built together and run on one machine, so the numbers
// are in the machine's own byte order.
struct RunnerRequestHeader {
    std::uint32_t magic = 0;
    std::uint32_t pathLength = 0;
    std::uint32_t datagramLength = 0;
};

// How the runner's call of Parser went.
enum class RunnerStatus : std::uint32_t {
    Ok = 0,         // summary and detail follow
    NoLibrary = 1,  // the text names nothing the loader can load
    NoParser = 2,   // the library has no Parser
    Exception = 3,  // Parser threw, or returned texts too long to send
};

// A response is this header, the summary (summaryLength bytes) and the detail (detailLength bytes).
struct RunnerResponseHeader {
    std::uint32_t magic = 0;
    std::uint32_t status = 0;
    std::uint32_t summaryLength = 0;
    std::uint32_t detailLength = 0;
};

inline constexpr std::uint32_t kRunnerRequestMagic = 0x48565251;   // "HVRQ"
inline constexpr std::uint32_t kRunnerResponseMagic = 0x48565253;  // "HVRS"
inline constexpr std::uint32_t kRunnerReadyMagic = 0x48565259;     // "HVRY"
// The longest "DLL" text a request carries; longer names cannot be loaded anyway.
inline constexpr std::uint32_t kRunnerMaxPath = 65535;
// The longest summary or detail text a response carries.
inline constexpr std::uint32_t kRunnerMaxText = 16u << 20;
// The runner's end of the socket.
inline constexpr int kRunnerSocketFd = 3;
// How long each side looks for the other's next message without sleeping before it waits in the
// kernel: under traffic the answer or the next request nearly always comes within it, and the two
// wake-ups of a sleeping round trip cost more than the whole call.
inline constexpr std::uint32_t kRunnerSpinMicroseconds = 50;
