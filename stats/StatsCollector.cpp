// The statistics worker: polls the row store, copies new rows out in small batches and counts them.
#include "stats/StatsCollector.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

#include "capture/RowStore.h"

namespace {

constexpr std::size_t kBatchRows = 128;  // a few microseconds under the store's read lock

}  // namespace

// Rows copied out of the store: their texts in one buffer, so a batch allocates only as it grows.
struct StatsCollector::Batch {
    struct Row {
        std::uint32_t protocol = 0, source = 0, destination = 0, end = 0;  // offsets into texts
        std::uint32_t bytes = 0;
        std::int64_t timeNs = 0;
    };
    std::string texts;
    std::vector<Row> rows;
};

StatsCollector::StatsCollector(const RowStore& store)
    : m_store(store), m_latest(std::make_shared<StatsSnapshot>())
{
}

StatsCollector::~StatsCollector()
{
    Pause();
}

void StatsCollector::Resume()
{
    if (m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = false;
    }
    m_thread = std::thread(&StatsCollector::Run, this);
}

void StatsCollector::Pause()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void StatsCollector::CatchUp()
{
    if (m_thread.joinable())
        return;
    Batch batch;
    while (Step(batch)) {
    }
    Publish();
}

std::shared_ptr<const StatsSnapshot> StatsCollector::Latest() const
{
    std::lock_guard lock(m_mutex);
    return m_latest;
}

std::size_t StatsCollector::Counted() const
{
    std::lock_guard lock(m_mutex);
    return m_counted;
}

std::uint64_t StatsCollector::CountedAfterClears() const
{
    std::lock_guard lock(m_mutex);
    return m_countedClears;
}

bool StatsCollector::Step(Batch& batch)
{
    batch.texts.clear();
    batch.rows.clear();
    const auto put = [&](std::string_view text) {
        batch.texts.append(text);
        return static_cast<std::uint32_t>(batch.texts.size());
    };
    const std::uint64_t clears = m_store.ReadRows(m_next, kBatchRows, [&](const RowStore::RowFacts& facts) {
        Batch::Row row;
        row.protocol = static_cast<std::uint32_t>(batch.texts.size());
        row.source = put(facts.protocol);
        row.destination = put(facts.source);
        row.end = put(facts.destination);
        row.bytes = facts.bytes;
        row.timeNs = facts.timeNs;
        batch.rows.push_back(row);
    });
    if (clears != m_clears) {
        // The rows read come after a Clear and from the wrong place: count afresh from the first.
        m_clears = clears;
        m_counter.Clear();
        m_next = 0;
        return true;
    }
    const std::uint64_t renames = m_store.RenameCount();
    if (renames != m_renames) {
        m_renames = renames;
        m_counter.ApplyRenames(m_store.RenamedAddresses());
    }
    const std::string_view texts = batch.texts;
    for (const Batch::Row& row : batch.rows)
        m_counter.Add(texts.substr(row.protocol, row.source - row.protocol),
                      texts.substr(row.source, row.destination - row.source),
                      texts.substr(row.destination, row.end - row.destination), row.bytes, row.timeNs);
    m_next += batch.rows.size();
    return !batch.rows.empty();
}

void StatsCollector::Publish()
{
    auto snapshot = std::make_shared<const StatsSnapshot>(m_counter.Snapshot());
    std::lock_guard lock(m_mutex);
    m_latest = std::move(snapshot);
    m_counted = m_next;
    m_countedClears = m_clears;
}

void StatsCollector::Run()
{
    // Under load the receive thread and the window go first: this thread runs at nice 10 (on Linux
    // the nice value is per thread). Not at idle priority: it holds the store's read lock for a
    // moment per batch, and a busy machine could leave an idle thread waiting with it for long.
    setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    using Clock = std::chrono::steady_clock;
    Batch batch;
    auto published = Clock::now() - std::chrono::milliseconds(kPublishMilliseconds);
    bool changed = true;
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        lock.unlock();
        // Counts until caught up, publishing on the way when a long backlog takes a while.
        bool more = false;
        while (!m_stop && (more = Step(batch))) {
            changed = true;
            if (Clock::now() - published >= std::chrono::milliseconds(kPublishMilliseconds))
                break;
        }
        if (changed && Clock::now() - published >= std::chrono::milliseconds(kPublishMilliseconds)) {
            Publish();
            published = Clock::now();
            changed = false;
        }
        lock.lock();
        if (!m_stop && !more)
            m_wake.wait_for(lock, std::chrono::milliseconds(kPollMilliseconds));
    }
}
