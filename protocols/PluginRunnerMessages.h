// What the program and the plug-in runner share: the ready message on their socket and the layout of the two memory rings.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The runner's first message, sent once its privileges are dropped and the rings are mapped and
// before it loads anything: a runner that never sends it cannot run plug-ins.
struct RunnerReadyMessage {
    std::uint32_t magic = 0;
};

// The runner's exit status when it could not give up its rights, before it said ready.
inline constexpr int kRunnerExitRights = 3;

// How the runner's call of Parser went.
enum class RunnerStatus : std::uint32_t {
    Ok = 0,         // summary and detail follow
    NoLibrary = 1,  // the text names nothing the loader can load
    NoParser = 2,   // the library has no Parser
    Exception = 3,  // Parser threw, or returned texts too long for the answer slot
    Unreadable = 4,  // the plug-in's file exists but the runner, which may run as nobody, cannot read it
};

// After the ready message the runner writes one byte (any value) on the socket whenever it
// answered while the program said it waits; the socket carries nothing else.
inline constexpr std::uint32_t kRunnerReadyMagic = 0x48565259;  // "HVRY"
// The runner's end of the socket, and the two rings it maps and then closes.
inline constexpr int kRunnerSocketFd = 3;
inline constexpr int kRunnerRequestsFd = 4;  // read-only for the runner
inline constexpr int kRunnerAnswersFd = 5;
// How many times each side looks for the other's next step, with a processor pause in between and
// without any system call, before it sleeps in the kernel: a few microseconds. Under traffic the
// next request or answer often comes within it; a longer spin, or one that yields the processor,
// costs more processor time than the sleep and wake-up it saves when the two sides share the
// processors with the program's other threads.
inline constexpr std::uint32_t kRunnerSpinRounds = 64;

// Datagrams travel through a ring of slots, numbered by a 32-bit sequence that wraps; slot i of
// the sequence is i % kRingSlots. The program fills a slot's request and its 65,536-byte
// datagram buffer (zero beyond the datagram, so it is a receive buffer a plug-in can be given as
// it stands) and then publishes it by raising `submitted`. The runner takes the slots in order,
// calls the plug-in of each slot that asks for a call, writes the slot's answer and raises
// `answered`. A slot is filled again only after the program has read its answer.
inline constexpr std::uint32_t kRingSlots = 256;
inline constexpr std::size_t kRingPage = 4096;
// Each slot's request, datagram buffer and answer lies one cache line further into its page than
// the previous slot's: at a stride of whole pages every slot's first bytes would compete for the
// same few cache sets.
inline constexpr std::size_t kRingSkew = 64;
inline constexpr std::size_t kRingDatagramBytes = 65536;
inline constexpr std::size_t kRingRequestBytes = 2 * kRingPage;
// Longer than any path the loader opens (PATH_MAX is 4,096 bytes with its end).
inline constexpr std::uint32_t kRingMaxPath = kRingRequestBytes - 16;
inline constexpr std::size_t kRingAnswerBytes = 65536;
inline constexpr std::uint32_t kRingMaxText = kRingAnswerBytes - 16;

// Written only by the program. The requests ring is the runner's through a read-only descriptor,
// so nothing in the runner can change the program's copies of the datagrams.
struct RingRequestControl {
    std::atomic<std::uint32_t> submitted{0};  // slots before this sequence number are published
};
struct RingRequest {
    std::uint32_t call = 0;  // 1: call the plug-in named by path; 0: nothing to call, pass on
    std::uint32_t datagramLength = 0;
    std::uint32_t pathLength = 0;
    std::uint32_t reserved = 0;
    char path[kRingMaxPath];
};
static_assert(sizeof(RingRequest) == kRingRequestBytes);
// The requests ring: one page of control, the requests, then the datagram buffers.
inline constexpr std::size_t kRingRequestsOffset = kRingPage;
inline constexpr std::size_t kRingRequestStride = sizeof(RingRequest) + kRingSkew;
inline constexpr std::size_t kRingDatagramsOffset = kRingRequestsOffset + kRingSlots * kRingRequestStride;
inline constexpr std::size_t kRingDatagramStride = kRingDatagramBytes + kRingSkew;
inline constexpr std::size_t kRingRequestsBytes = kRingDatagramsOffset + kRingSlots * kRingDatagramStride;
// Where slot's request and datagram buffer lie in the requests ring.
constexpr std::size_t RingRequestOffset(std::uint32_t slot)
{
    return kRingRequestsOffset + std::size_t{slot} * kRingRequestStride;
}
constexpr std::size_t RingDatagramOffset(std::uint32_t slot)
{
    return kRingDatagramsOffset + std::size_t{slot} * kRingDatagramStride;
}

// Written by both. A fresh runner gets a fresh answers ring.
struct RingAnswerControl {
    // Written by the runner: the sequence number after the last slot it started, and after the
    // last it answered. taken > answered while it is inside a call.
    // Each on a cache line of its own: the program polls answered, and taken is written at every call.
    alignas(64) std::atomic<std::uint32_t> taken{0};
    alignas(64) std::atomic<std::uint32_t> answered{0};
    // The runner sleeps on wake (a futex) once runnerWaiting is set; the program raises wake after
    // publishing when it sees runnerWaiting.
    alignas(64) std::atomic<std::uint32_t> runnerWaiting{0};
    std::atomic<std::uint32_t> wake{0};
    // Set by the program before it sleeps on the socket: the runner then writes a byte once it has
    // answered the slots before hostWakeAt, or has answered every published slot, whichever comes
    // first. So a program that waits behind a busy runner is woken once for a run of answers, not
    // once for each.
    alignas(64) std::atomic<std::uint32_t> hostWaiting{0};
    std::atomic<std::uint32_t> hostWakeAt{0};
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
struct RingAnswer {
    std::uint32_t status = 0;
    std::uint32_t summaryLength = 0;
    std::uint32_t detailLength = 0;
    std::uint32_t reserved = 0;
    char texts[kRingMaxText];  // the summary, then the detail
};
static_assert(sizeof(RingAnswer) == kRingAnswerBytes);
inline constexpr std::size_t kRingAnswersOffset = kRingPage;
inline constexpr std::size_t kRingAnswerStride = sizeof(RingAnswer) + kRingSkew;
inline constexpr std::size_t kRingAnswersBytes = kRingAnswersOffset + kRingSlots * kRingAnswerStride;
// Where slot's answer lies in the answers ring.
constexpr std::size_t RingAnswerOffset(std::uint32_t slot)
{
    return kRingAnswersOffset + std::size_t{slot} * kRingAnswerStride;
}
