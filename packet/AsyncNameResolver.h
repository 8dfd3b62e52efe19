// Host names for the address columns without waiting: known names at once, unknown ones asked through c-ares on one thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ReverseLookupChannel.h"

class FileChangeMonitor;

// A name is known when the DNS file records it (with "UseDNSFile") or an earlier lookup found it.
// Any other address is queued once for a reverse lookup; one lookup thread carries many questions
// at once on non-blocking sockets, each with its own timeout and tries. When a valid host name
// arrives it is recorded in the DNS file (with "UseDNSFile" as it was when the address was
// queued) and the callback gets it. A failed or timed-out lookup is not asked again for the retry
// interval. An address that finds the queue full is not remembered, so the next call for it after
// room frees up queues it.
class AsyncNameResolver {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;
    using NameCallback = std::function<void(const std::string& dotted, const std::string& name)>;

    struct Options {
        ReverseLookupConfig lookup;           // where and how the questions are asked
        std::size_t maxInFlight = 512;        // questions c-ares carries at once
        std::size_t maxOutstanding = 65536;   // queued plus in flight
        std::size_t maxRemembered = 100000;   // answers and failures kept in memory
        std::chrono::steady_clock::duration retryAfterFailure = std::chrono::seconds(60);
        Clock clock;  // steady_clock::now when empty
    };

    explicit AsyncNameResolver(FileChangeMonitor& monitor);
    AsyncNameResolver(FileChangeMonitor& monitor, Options options);
    // Cancels every outstanding question and joins the lookup thread: no callback runs, and
    // nothing of this object is touched, once this returns.
    ~AsyncNameResolver();
    AsyncNameResolver(const AsyncNameResolver&) = delete;
    AsyncNameResolver& operator=(const AsyncNameResolver&) = delete;

    // Called on the lookup thread for every valid name found, after it was recorded in the DNS
    // file. Setting another (or none) waits for a running call to return.
    void SetCallback(NameCallback callback);

    // The name known for a dotted address now, or empty (a lookup is then queued when allowed).
    // Never waits for the resolver. dnsFile is the DNS file's path when "UseDNSFile" is on, else empty.
    std::string NameOf(const std::string& dotted, const std::string& dnsFile);
    // The same; validUntil is set to the earliest time at which the same call could answer
    // differently or do more than answer (ask again after a failure). Until then the answer stays
    // what it is while Epoch() and the DNS file are unchanged, so a caller may reuse it instead of
    // asking again.
    std::string NameOf(const std::string& dotted, const std::string& dnsFile, TimePoint& validUntil);

    // Moves on whenever an answer or failure is recorded, a lookup is queued or what is
    // remembered is dropped: answers can differ only after it moved on.
    std::uint64_t Epoch() const;
    // The clock (the one given in Options) for comparing with NameOf's validUntil. Without a clock
    // in Options it is the kernel's coarse monotonic clock, which costs far less to read and lags
    // steady_clock by at most one kernel tick (a few milliseconds): a reused answer may then
    // outlast its validUntil by that much, never end before it.
    TimePoint Now() const;

    // Queued plus in-flight lookups.
    std::size_t Outstanding() const;
    // Why no lookup can be made (c-ares could not be set up); empty when lookups work.
    std::string Error() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};
