// AsyncNameResolver: a queue of reverse lookups served by a bounded pool, with answers and failures remembered.
#include "AsyncNameResolver.h"

#include <arpa/inet.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "DnsFileCache.h"
#include "Resolver.h"

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

struct Job {
    std::string dotted;
    std::uint32_t address = 0;
    std::string dnsFile;  // where to record the answer; empty: not recorded
};

// What one pool thread is doing.
struct Slot {
    bool busy = false;
    bool abandoned = false;  // its lookup overran and was given up; the thread no longer counts
    bool finished = false;   // the thread has left its loop
    std::string dotted;
    TimePoint started;
};

}  // namespace

struct AsyncNameResolver::State {
    State(std::shared_ptr<Resolver> r, FileChangeMonitor& monitor, Options o)
        : resolver(std::move(r)), options(std::move(o)), dnsFile(monitor), coarseClock(!options.clock)
    {
        if (!options.clock)
            options.clock = [] { return std::chrono::steady_clock::now(); };
        options.threads = std::max<std::size_t>(options.threads, 1);
        options.maxThreads = std::max(options.maxThreads, options.threads);
    }

    const std::shared_ptr<Resolver> resolver;
    Options options;
    DnsFileCache dnsFile;
    const bool coarseClock;  // Now() reads CLOCK_MONOTONIC_COARSE (no clock was given)

    mutable std::mutex mutex;
    std::condition_variable wake;      // workers: a job or stop
    std::condition_variable finished;  // destructor: a thread ended
    bool stopping = false;
    std::deque<Job> queue;
    std::unordered_set<std::string> pending;  // queued or running, not abandoned
    std::unordered_map<std::string, std::string> known;
    std::unordered_map<std::string, TimePoint> failed;
    TimePoint lastTimeoutCheck{};  // NameOf looks for overrun lookups at most this often
    std::map<std::uint64_t, Slot> slots;
    std::size_t liveWorkers = 0;  // threads that serve the queue (not abandoned, not finished)
    std::size_t threads = 0;      // every thread not finished, abandoned ones included

    std::mutex callbackMutex;
    NameCallback callback;

    // Bumped under mutex whenever known, failed or pending change; read without it.
    std::atomic<std::uint64_t> epoch{0};

    void Remember(const std::string& dotted, std::optional<std::string> name)
    {
        epoch.fetch_add(1, std::memory_order_release);
        if (known.size() + failed.size() >= options.maxRemembered) {
            known.clear();
            failed.clear();
        }
        if (name)
            known[dotted] = std::move(*name);
        else
            failed[dotted] = options.clock();
    }

    // The loop of one pool thread.
    void Serve(std::uint64_t id)
    {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !queue.empty() || liveWorkers > options.threads; });
            Slot& slot = slots[id];
            if (stopping || liveWorkers > options.threads)
                break;
            Job job = std::move(queue.front());
            queue.pop_front();
            slot.busy = true;
            slot.abandoned = false;
            slot.dotted = job.dotted;
            slot.started = options.clock();
            lock.unlock();

            std::optional<std::string> name = resolver->ReverseLookup(job.address);
            if (name && !IsValidHostName(*name))
                name.reset();

            lock.lock();
            Slot& done = slots[id];
            done.busy = false;
            if (done.abandoned) {
                // Counted as failed when it overran; this thread serves again if the pool is short.
                done.abandoned = false;
                ++liveWorkers;
                continue;
            }
            pending.erase(job.dotted);
            Remember(job.dotted, name);
            if (!name || stopping)
                continue;
            lock.unlock();
            if (!job.dnsFile.empty())
                dnsFile.Append(job.dnsFile, job.dotted, *name);
            {
                std::lock_guard callbackLock(callbackMutex);
                if (callback)
                    callback(job.dotted, *name);
            }
            lock.lock();
        }
        --liveWorkers;
        --threads;
        slots[id].finished = true;
        finished.notify_all();
    }
};

AsyncNameResolver::AsyncNameResolver(std::shared_ptr<Resolver> resolver, FileChangeMonitor& monitor)
    : AsyncNameResolver(std::move(resolver), monitor, Options{})
{
}

AsyncNameResolver::AsyncNameResolver(std::shared_ptr<Resolver> resolver, FileChangeMonitor& monitor, Options options)
    : m_state(std::make_shared<State>(std::move(resolver), monitor, std::move(options)))
{
    std::lock_guard lock(m_workersMutex);
    for (std::size_t i = 0; i < m_state->options.threads; ++i)
        StartWorker();
}

AsyncNameResolver::~AsyncNameResolver()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
    {
        // A callback that is running finishes first; none starts afterwards.
        std::lock_guard callbackLock(m_state->callbackMutex);
        m_state->callback = nullptr;
    }
    {
        // Idle threads end at once and are waited for; one blocked in the resolver is not (a
        // lookup can take many seconds when no resolver answers, and the program's end must not).
        std::unique_lock lock(m_state->mutex);
        m_state->finished.wait_for(lock, std::chrono::milliseconds(100), [&] {
            std::size_t inResolver = 0;
            for (const auto& [id, slot] : m_state->slots)
                if (slot.busy && !slot.finished)
                    ++inResolver;
            return m_state->threads == inResolver;
        });
    }
    std::lock_guard lock(m_workersMutex);
    for (Worker& worker : m_workers) {
        bool done = false;
        {
            std::lock_guard stateLock(m_state->mutex);
            done = m_state->slots[worker.id].finished;
        }
        // A thread still blocked in the resolver holds its own reference to the state.
        if (done)
            worker.thread.join();
        else
            worker.thread.detach();
    }
}

void AsyncNameResolver::StartWorker()
{
    const std::uint64_t id = m_workers.empty() ? 0 : m_workers.back().id + 1;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->slots[id] = Slot{};
        ++m_state->liveWorkers;
        ++m_state->threads;
    }
    std::shared_ptr<State> state = m_state;
    m_workers.push_back(Worker{id, std::thread([state, id] { state->Serve(id); })});
}

void AsyncNameResolver::JoinFinished()
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        bool done = false;
        {
            std::lock_guard lock(m_state->mutex);
            auto slot = m_state->slots.find(it->id);
            done = slot != m_state->slots.end() && slot->second.finished;
            if (done)
                m_state->slots.erase(slot);
        }
        if (done) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void AsyncNameResolver::SetCallback(NameCallback callback)
{
    std::lock_guard lock(m_state->callbackMutex);
    m_state->callback = std::move(callback);
}

void AsyncNameResolver::CheckTimeouts()
{
    std::lock_guard workersLock(m_workersMutex);
    std::size_t replacements = 0;
    {
        std::lock_guard lock(m_state->mutex);
        const TimePoint now = m_state->options.clock();
        for (auto& [id, slot] : m_state->slots) {
            if (!slot.busy || slot.abandoned || now - slot.started < m_state->options.timeout)
                continue;
            slot.abandoned = true;
            --m_state->liveWorkers;
            m_state->pending.erase(slot.dotted);
            m_state->Remember(slot.dotted, std::nullopt);
        }
        while (m_state->liveWorkers + replacements < m_state->options.threads &&
               m_state->threads + replacements < m_state->options.maxThreads)
            ++replacements;
    }
    for (std::size_t i = 0; i < replacements; ++i)
        StartWorker();
    JoinFinished();
}

std::string AsyncNameResolver::NameOf(const std::string& dotted, const std::string& dnsFile)
{
    TimePoint validUntil;
    return NameOf(dotted, dnsFile, validUntil);
}

std::string AsyncNameResolver::NameOf(const std::string& dotted, const std::string& dnsFile, TimePoint& validUntil)
{
    validUntil = TimePoint::max();
    if (!dnsFile.empty()) {
        if (std::string name = m_state->dnsFile.Lookup(dnsFile, dotted); !name.empty())
            return name;
    }
    constexpr auto kTimeoutCheckInterval = std::chrono::milliseconds(20);
    bool checkTimeouts = false;
    {
        State& s = *m_state;
        std::lock_guard lock(s.mutex);
        if (auto it = s.known.find(dotted); it != s.known.end())
            return it->second;
        // Overrun lookups are looked for while any is pending, but not for every datagram: the
        // check takes the pool's locks, and a timeout is seconds long anyway.
        const TimePoint now = s.options.clock();
        if (!s.pending.empty()) {
            if (now - s.lastTimeoutCheck >= kTimeoutCheckInterval) {
                s.lastTimeoutCheck = now;
                checkTimeouts = true;
            }
            validUntil = s.lastTimeoutCheck + kTimeoutCheckInterval;
        }
        if (s.pending.count(dotted) == 0) {
            auto failure = s.failed.find(dotted);
            const bool recentFailure =
                failure != s.failed.end() && now - failure->second < s.options.retryAfterFailure;
            in_addr converted{};
            // Only dotted IPv4 addresses are asked for; a name or any other text never is.
            const bool isAddress = ::inet_pton(AF_INET, dotted.c_str(), &converted) == 1;
            if (recentFailure) {
                validUntil = std::min(validUntil, failure->second + s.options.retryAfterFailure);
            } else if (isAddress && s.pending.size() < s.options.maxOutstanding) {
                if (failure != s.failed.end())
                    s.failed.erase(failure);
                s.queue.push_back(Job{dotted, converted.s_addr, dnsFile});
                s.pending.insert(dotted);
                s.epoch.fetch_add(1, std::memory_order_release);
                s.wake.notify_one();
                validUntil = now;
            } else if (isAddress) {
                validUntil = now;  // asked again by the next call, once there is room
            }
        }
    }
    if (checkTimeouts)
        CheckTimeouts();
    return {};
}

std::uint64_t AsyncNameResolver::Epoch() const
{
    return m_state->epoch.load(std::memory_order_acquire);
}

AsyncNameResolver::TimePoint AsyncNameResolver::Now() const
{
    // steady_clock is CLOCK_MONOTONIC; its coarse form counts from the same start.
    timespec now{};
    if (m_state->coarseClock && ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0)
        return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(now.tv_sec) +
                                                                        std::chrono::nanoseconds(now.tv_nsec)));
    return m_state->options.clock();
}

std::size_t AsyncNameResolver::Outstanding() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->pending.size();
}
