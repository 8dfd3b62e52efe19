// Host names for the address columns without waiting: known names at once, unknown ones asked by a small thread pool.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FileChangeMonitor;
class Resolver;

// A name is known when the DNS file records it (with "UseDNSFile") or an earlier lookup found it.
// Any other address is queued once for a reverse lookup on one of the pool's threads; when a valid
// host name arrives it is recorded in the DNS file (with "UseDNSFile" as it was when the address
// was queued) and the callback gets it. A failed lookup, or one that overran the timeout, is not
// asked again for the retry interval. A lookup that overruns is abandoned: its thread may stay
// blocked inside the resolver, so a replacement starts while the number of threads stays bounded.
class AsyncNameResolver {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;
    using NameCallback = std::function<void(const std::string& dotted, const std::string& name)>;

    struct Options {
        std::size_t threads = 4;
        std::size_t maxThreads = 16;       // pool threads plus abandoned ones still blocked
        std::size_t maxOutstanding = 1024;  // queued plus running lookups
        std::size_t maxRemembered = 100000; // answers and failures kept in memory
        std::chrono::steady_clock::duration timeout = std::chrono::seconds(3);
        std::chrono::steady_clock::duration retryAfterFailure = std::chrono::seconds(60);
        Clock clock;  // steady_clock::now when empty
    };

    AsyncNameResolver(std::shared_ptr<Resolver> resolver, FileChangeMonitor& monitor);
    AsyncNameResolver(std::shared_ptr<Resolver> resolver, FileChangeMonitor& monitor, Options options);
    // Stops the pool: no callback runs once this returns. Threads still blocked in the resolver
    // after the timeout are left to end on their own.
    ~AsyncNameResolver();
    AsyncNameResolver(const AsyncNameResolver&) = delete;
    AsyncNameResolver& operator=(const AsyncNameResolver&) = delete;

    // Called on a pool thread for every valid name found, after it was recorded in the DNS file.
    void SetCallback(NameCallback callback);

    // The name known for a dotted address now, or empty (a lookup is then queued when allowed).
    // Never waits for the resolver. dnsFile is the DNS file's path when "UseDNSFile" is on, else empty.
    std::string NameOf(const std::string& dotted, const std::string& dnsFile);
    // The same; validUntil is set to the earliest time at which the same call could answer
    // differently or do more than answer (look for overrun lookups, ask again after a failure).
    // Until then the answer stays what it is while Epoch() and the DNS file are unchanged, so a
    // caller may reuse it instead of asking again.
    std::string NameOf(const std::string& dotted, const std::string& dnsFile, TimePoint& validUntil);

    // Moves on whenever an answer or failure is recorded, a lookup is queued or what is
    // remembered is dropped: the pool's answers can differ only after it moved on.
    std::uint64_t Epoch() const;
    // The pool's clock (the one given in Options) for comparing with NameOf's validUntil. Without
    // a clock in Options it is the kernel's coarse monotonic clock, which costs far less to read
    // and lags steady_clock by at most one kernel tick (a few milliseconds): a reused answer may
    // then outlast its validUntil by that much, never end before it.
    TimePoint Now() const;

    // Marks lookups that overran the timeout as failed and replaces their threads; NameOf does
    // this on every call.
    void CheckTimeouts();

    // Queued plus running lookups (abandoned ones not counted).
    std::size_t Outstanding() const;

    struct State;

private:
    void StartWorker();
    void JoinFinished();

    std::shared_ptr<State> m_state;
    std::mutex m_workersMutex;
    struct Worker {
        std::uint64_t id;
        std::thread thread;
    };
    std::vector<Worker> m_workers;
};
