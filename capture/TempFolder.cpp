// The temporary packet store: purges planned on the store's own file list, so a file a purge deletes is never written.
#include "capture/TempFolder.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>
#include <vector>

#include "platform/SystemInfo.h"

namespace {

// Stores datagrams as files through a write queue, with m_mutex guarding three records: m_inMemory
// for unfinished writes, m_deleting for queued deletions and m_planner for the files a purge can
// pick. QueueDatagram records a job before pushing it, and the queue reports back through Written,
// which drops the record. QueuePurge takes names from the planner, cancels writes it can still
// stop and queues deletions for the rest. Reads follow the same records: memory first, then
// pending deletions, and the disk last.
constexpr std::size_t kMaxDatagramBytes = 65535;

std::timespec TimeOrNow(const std::optional<std::timespec>& when)
{
    if (when)
        return *when;
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

}  // namespace

TempFolder::TempFolder() : TempFolder(TempPath()) {}

TempFolder::TempFolder(std::string base, TempWriterOptions options)
    : m_folder(std::move(base)), m_options(std::move(options))
{
    m_queue = std::make_unique<WriteQueue>(
        m_folder, m_options, [this](const std::shared_ptr<FileWrite>& job, bool written) { Written(job, written); });
}

TempFolder::~TempFolder()
{
    // Destroys the queue first, while the mutex and maps that its Written callback uses still
    // exist.
    m_queue.reset();
}

std::string TempFolder::GetTempFolder()
{
    return m_folder.Path();
}

void TempFolder::RemoveTempFolder()
{
    m_folder.Remove();
}

void TempFolder::Written(const std::shared_ptr<FileWrite>& job, bool written)
{
    std::lock_guard lock(m_mutex);
    if (job->unlink) {
        // The job is compared as well as the name, because a later purge may have put a newer
        // deletion under the same name.
        if (auto it = m_deleting.find(job->name); it != m_deleting.end() && it->second == job)
            m_deleting.erase(it);
        return;
    }
    // A name queued again maps to its newer job, so the older job's result must not erase that
    // entry.
    auto it = m_inMemory.find(job->name);
    if (it == m_inMemory.end() || it->second != job)
        return;  // a clear forgot it already
    m_inMemory.erase(it);
    if (!written && !job->purged)
        m_planner.Remove(job->name);  // not on disk: a purge must not count it
}

void TempFolder::ClearTempFolder()
{
    // Held for the whole clear, so two clears cannot interleave their BeginClear and EndClear
    // calls.
    std::lock_guard clearing(m_clearing);
    {
        // This lock ends before BeginClear, which waits for running writes: each of them finishes
        // through Written, which needs m_mutex.
        std::lock_guard lock(m_mutex);
        // Writes under way stay listed until their writers are done with them.
        for (auto it = m_inMemory.begin(); it != m_inMemory.end();) {
            if (m_queue->CancelWrite(it->second, true) == WriteQueue::Cancel::Cancelled)
                it = m_inMemory.erase(it);
            else
                ++it;
        }
        m_planner.Clear();
        m_deleting.clear();
        m_newest.clear();
    }
    // Drops what was not started, waits for writes under way, then empties the folder.
    m_queue->BeginClear();
    m_folder.DeleteAll();
    m_queue->EndClear();
}

bool TempFolder::MayPurge(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    return name != m_newest && m_inMemory.find(name) == m_inMemory.end();
}

void TempFolder::PurgeTempFolder(std::uint64_t bytes)
{
    // Only successful deletions count, and the total is tested before each file: for 100 bytes and
    // files of 60, 30 and 50, all three go and 140 are freed.
    std::uint64_t freed = 0;
    for (const PacketFolder::File& file : m_folder.FilesOldestFirst()) {
        if (freed >= bytes)
            break;
        if (MayPurge(file.name) && m_folder.Unlink(file.name)) {
            freed += file.size;
            std::lock_guard lock(m_mutex);
            m_planner.Remove(file.name);
        }
    }
}

void TempFolder::QueuePurge(std::uint64_t bytes)
{
    std::vector<std::shared_ptr<FileWrite>> deletions;
    {
        std::lock_guard lock(m_mutex);
        // Taken under the same lock as the plan, so each deletion carries the epoch in which its
        // file was picked, even though Push comes later.
        const std::uint64_t epoch = m_queue->Epoch();
        for (std::string& name : m_planner.Purge(bytes, m_newest)) {
            if (auto it = m_inMemory.find(name); it != m_inMemory.end()) {
                const WriteQueue::Cancel result = m_queue->CancelWrite(it->second);
                if (result == WriteQueue::Cancel::Cancelled) {
                    m_inMemory.erase(it);  // never written
                    continue;
                }
                // The entry stays in m_inMemory until the write ends; the purged flag makes Read
                // report the file as gone meanwhile.
                if (result == WriteQueue::Cancel::AfterWrite) {
                    it->second->purged = true;  // its writer deletes it once written
                    continue;
                }
            }
            auto deletion = std::make_shared<FileWrite>();
            deletion->name = std::move(name);
            deletion->unlink = true;
            deletion->epoch = epoch;
            m_deleting.erase(deletion->name);  // the key must view the name of the job it maps to
            m_deleting.emplace(deletion->name, deletion);
            deletions.push_back(std::move(deletion));
        }
    }
    // Pushed after unlocking; m_deleting already lists these names, so Read finds nothing even
    // before a writer reaches the deletion.
    for (auto& deletion : deletions)
        m_queue->Push(std::move(deletion), 0);
}

// Number "12" and time "10:15:30.250" give "12_10_15_30_250"; replacing slashes keeps the result a
// single name.
std::string TempFolder::FileName(const std::string& numberText, const std::string& timeText)
{
    std::string name = numberText + "_" + timeText;
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '.' || c == ':' || c == '/'; }, '_');
    return name;
}

bool TempFolder::StoreDatagram(const std::string& fileName, const WSABUF& datagram, std::optional<std::timespec> when)
{
    if (!PacketFolder::IsPlainName(fileName) || (datagram.buf == nullptr && datagram.len > 0))
        return false;
    if (!m_folder.Write(fileName, datagram.buf, datagram.len))
        return false;
    // Added only after the write succeeded, so a failed one leaves nothing for a purge to count.
    std::lock_guard lock(m_mutex);
    m_planner.Add(fileName, datagram.len, TimeOrNow(when));
    return true;
}

bool TempFolder::QueueDatagram(const std::string& fileName, const WSABUF& datagram,
                               std::shared_ptr<std::atomic<std::uint64_t>> failed, std::uint64_t holdUpTo,
                               std::optional<std::timespec> when)
{
    if (!PacketFolder::IsPlainName(fileName) || (datagram.buf == nullptr && datagram.len > 0))
        return false;
    auto job = std::make_shared<FileWrite>();
    job->name = fileName;
    job->bytes.assign(datagram.buf, datagram.len);
    job->failed = std::move(failed);
    {
        // Recorded before Push, so that Written finds the entry however soon the writer finishes,
        // and readers get the bytes while the file is still queued.
        std::lock_guard lock(m_mutex);
        // The same name again (only after a clear or by a caller storing twice) replaces the old copy.
        if (auto [it, added] = m_inMemory.emplace(job->name, job); !added) {
            m_queue->CancelWrite(it->second, true);
            m_inMemory.erase(it);
            m_inMemory.emplace(job->name, job);
        }
        m_planner.Add(fileName, datagram.len, TimeOrNow(when));
        m_newest = fileName;
    }
    // Called without m_mutex, since a producer may wait here for room and Written needs that
    // mutex. The caller can lower the hold limit but not raise it: 50 MiB becomes 32 MiB with the
    // default options.
    m_queue->Push(std::move(job), std::min<std::uint64_t>(holdUpTo, m_options.holdBytes));
    return true;
}

std::optional<std::string> TempFolder::ReadDatagram(const std::string& fileName)
{
    return Read(fileName, nullptr);
}

std::optional<StoredDatagram> TempFolder::ReadStoredDatagram(const std::string& fileName)
{
    std::optional<std::timespec> when;
    {
        std::lock_guard lock(m_mutex);
        when = m_planner.Time(fileName);
    }
    StoredDatagram stored;
    // The planner's time wins; the file's own is requested only when the planner does not know the
    // name.
    std::optional<std::string> bytes = Read(fileName, when ? nullptr : &stored.when);
    if (!bytes)
        return std::nullopt;
    if (when)
        stored.when = *when;
    stored.bytes = std::move(*bytes);
    return stored;
}

std::optional<std::string> TempFolder::Read(const std::string& fileName, std::timespec* when)
{
    if (!PacketFolder::IsPlainName(fileName))
        return std::nullopt;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_inMemory.find(fileName); it != m_inMemory.end()) {
            if (it->second->purged)
                return std::nullopt;
            const std::string& bytes = it->second->bytes;
            if (when != nullptr)
                *when = TimeOrNow(std::nullopt);  // not reached: a held file is in the planner
            // Copied while the lock is held, because Written may drop the job right afterwards.
            return bytes.substr(0, std::min(bytes.size(), kMaxDatagramBytes));
        }
        // The file may still be on disk, but a purge has already claimed it.
        if (m_deleting.count(fileName) != 0)
            return std::nullopt;
    }
    return m_folder.Read(fileName, kMaxDatagramBytes, when);
}

void TempFolder::WaitIdle()
{
    m_queue->WaitIdle();
}

std::size_t TempFolder::PendingWrites()
{
    std::lock_guard lock(m_mutex);
    return m_inMemory.size();
}

std::size_t TempFolder::WaitingProducers()
{
    return m_queue->WaitingProducers();
}

// Skips leading white space, takes one optional sign and stops at the first non-digit: " 12abc"
// gives 12,000,000, "-5" gives -5,000,000 and "abc" gives 0.
std::int64_t TempFolder::CapFromSetting(const std::string& text)
{
    constexpr std::int64_t kUnit = 1'000'000;
    constexpr std::int64_t kMaxNumber = std::numeric_limits<std::int64_t>::max() / kUnit;
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        number = number * 10 + (text[i] - '0');
        // Tested after every digit, so neither the next step's multiplication by 10 nor the final
        // one by kUnit can overflow; larger numbers stop at 9,223,372,036,854.
        if (number > kMaxNumber) {
            number = kMaxNumber;
            break;
        }
    }
    return (negative ? -number : number) * kUnit;
}
