// AsyncNameResolver: a queue of reverse lookups that one thread hands to c-ares, with answers and failures remembered.
#include "packet/AsyncNameResolver.h"

#include <arpa/inet.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "packet/DnsFileCache.h"
#include "platform/Resolver.h"

namespace {

struct Job {
    std::string dotted;
    std::uint32_t address = 0;  // network byte order
    std::string dnsFile;        // where to record the answer; empty: not recorded
};

struct Answer {
    std::uint32_t address = 0;
    std::optional<std::string> name;
};

}  // namespace

struct AsyncNameResolver::State {
    State(FileChangeMonitor& monitor, Options o)
        : options(std::move(o)),
          dnsFile(monitor),
          coarseClock(!options.clock),
          wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
          channel(options.lookup, [this](std::uint32_t address, std::optional<std::string> name) {
              answers.push_back(Answer{address, std::move(name)});
          })
    {
        if (!options.clock)
            options.clock = [] { return std::chrono::steady_clock::now(); };
        options.maxInFlight = std::max<std::size_t>(options.maxInFlight, 1);
    }
    ~State()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    Options options;
    DnsFileCache dnsFile;
    const bool coarseClock;  // Now() reads CLOCK_MONOTONIC_COARSE (no clock was given)
    const int wakeFd;        // written when the queue gets work or the thread is to stop

    // Used by the lookup thread alone.
    std::vector<Answer> answers;                  // filled by the channel, emptied by Deliver
    std::unordered_map<std::uint32_t, Job> asked;  // questions the channel carries
    ReverseLookupChannel channel;

    mutable std::mutex mutex;
    bool stopping = false;
    std::deque<Job> queue;
    std::unordered_set<std::string> pending;  // queued or asked
    std::unordered_map<std::string, std::string> known;
    std::unordered_map<std::string, TimePoint> failed;

    std::mutex callbackMutex;
    NameCallback callback;

    // Bumped under mutex whenever known or failed change; read without it.
    std::atomic<std::uint64_t> epoch{0};

    std::thread thread;

    void Wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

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

    // Records what the channel reported: remembered, written to the DNS file, told to the callback.
    void Deliver()
    {
        for (Answer& answer : answers) {
            auto it = asked.find(answer.address);
            if (it == asked.end())
                continue;
            Job job = std::move(it->second);
            asked.erase(it);
            std::optional<std::string> name = std::move(answer.name);
            if (name && !IsValidHostName(*name))
                name.reset();
            {
                std::lock_guard lock(mutex);
                pending.erase(job.dotted);
                Remember(job.dotted, name);
                if (stopping)
                    break;
            }
            if (!name)
                continue;
            if (!job.dnsFile.empty())
                dnsFile.Append(job.dnsFile, job.dotted, *name);
            std::lock_guard callbackLock(callbackMutex);
            if (callback)
                callback(job.dotted, *name);
        }
        answers.clear();
    }

    // The loop of the lookup thread: hands queued jobs to the channel while it has room, waits for
    // sockets, timeouts or new work, and delivers what came back.
    void Run()
    {
        std::vector<Job> batch;
        for (;;) {
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    break;
                while (!queue.empty() && asked.size() + batch.size() < options.maxInFlight) {
                    batch.push_back(std::move(queue.front()));
                    queue.pop_front();
                }
            }
            for (Job& job : batch) {
                const std::uint32_t address = job.address;
                asked.emplace(address, std::move(job));
                channel.Ask(address);  // a hosts-file answer is reported at once
            }
            batch.clear();
            Deliver();
            if (channel.Wait(wakeFd, std::chrono::seconds(1))) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t got = ::read(wakeFd, &count, sizeof count);
            }
            Deliver();
        }
        channel.CancelAll();
        asked.clear();
    }
};

AsyncNameResolver::AsyncNameResolver(FileChangeMonitor& monitor) : AsyncNameResolver(monitor, Options{}) {}

AsyncNameResolver::AsyncNameResolver(FileChangeMonitor& monitor, Options options)
    : m_state(std::make_unique<State>(monitor, std::move(options)))
{
    State* state = m_state.get();
    state->thread = std::thread([state] { state->Run(); });
}

AsyncNameResolver::~AsyncNameResolver()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->Wake();
    m_state->thread.join();
}

void AsyncNameResolver::SetCallback(NameCallback callback)
{
    std::lock_guard lock(m_state->callbackMutex);
    m_state->callback = std::move(callback);
}

std::string AsyncNameResolver::NameOf(const std::string& dotted, const std::string& dnsFile)
{
    TimePoint validUntil;
    return NameOf(dotted, dnsFile, validUntil);
}

std::string AsyncNameResolver::NameOf(const std::string& dotted, const std::string& dnsFile, TimePoint& validUntil)
{
    // Every answer, failure or freed place in the queue moves the epoch on, so an empty answer
    // holds until then; only a remembered failure runs out by itself.
    validUntil = TimePoint::max();
    if (!dnsFile.empty()) {
        if (std::string name = m_state->dnsFile.Lookup(dnsFile, dotted); !name.empty())
            return name;
    }
    State& s = *m_state;
    bool wake = false;
    {
        std::lock_guard lock(s.mutex);
        if (auto it = s.known.find(dotted); it != s.known.end())
            return it->second;
        if (s.pending.count(dotted) != 0 || s.stopping)
            return {};
        if (auto failure = s.failed.find(dotted); failure != s.failed.end()) {
            if (s.options.clock() - failure->second < s.options.retryAfterFailure) {
                validUntil = failure->second + s.options.retryAfterFailure;
                return {};
            }
            s.failed.erase(failure);
        }
        in_addr converted{};
        // Only dotted IPv4 addresses are asked for; a name or any other text never is.
        if (::inet_pton(AF_INET, dotted.c_str(), &converted) != 1)
            return {};
        // No room: not remembered, so the next call after an answer frees a place queues it.
        if (s.pending.size() >= s.options.maxOutstanding)
            return {};
        wake = s.queue.empty();
        s.queue.push_back(Job{dotted, converted.s_addr, dnsFile});
        s.pending.insert(dotted);
    }
    if (wake)
        s.Wake();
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

std::string AsyncNameResolver::Error() const
{
    return m_state->channel.Error();
}
