// The temporary packet store: purges planned on the store's own file list, so a file a purge deletes is never written.
#include "capture/PacketStore.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

#include "capture/DatagramRing.h"
#include "platform/SystemInfo.h"

namespace {

// Room of bytes no longer needed kept for the next files at most.
constexpr std::size_t kSpareRoom = 16u << 20;

std::timespec TimeOrNow(const std::optional<std::timespec>& when)
{
    if (when)
        return *when;
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

}  // namespace

PacketStore::PacketStore() : PacketStore(TempPath()) {}

PacketStore::PacketStore(std::string base, TempWriterOptions options)
    : m_folder(std::move(base)), m_options(std::move(options)), m_spareRoom(kSpareRoom)
{
    m_queue = std::make_unique<WriteQueue>(
        m_folder, m_options, [this](const std::shared_ptr<FileWrite>& job, bool written) { Written(job, written); });
}

PacketStore::~PacketStore()
{
    m_queue.reset();
}

std::string PacketStore::GetTempFolder()
{
    return m_folder.Path();
}

void PacketStore::RemoveTempFolder()
{
    m_folder.Remove();
}

void PacketStore::LeaveMemory(FileWrite& file)
{
    if (!file.inMemory)
        return;
    file.inMemory = false;
    --m_inMemory;
    m_spareRoom.GiveBack(std::move(file.bytes));
    file.bytes = std::string();
}

std::shared_ptr<FileWrite> PacketStore::InMemory(std::string_view name) const
{
    if (const PurgePlanner::FilePtr* listed = m_planner.Find(name); listed != nullptr && (*listed)->inMemory)
        return *listed;
    if (auto it = m_leftByClear.find(name); it != m_leftByClear.end())
        return it->second;
    return nullptr;
}

void PacketStore::Written(const std::shared_ptr<FileWrite>& job, bool written)
{
    std::lock_guard lock(m_mutex);
    auto forget = [&job](auto& files) {
        if (auto it = files.find(job->name); it != files.end() && it->second == job)
            files.erase(it);
    };
    if (job->unlink) {
        forget(m_deleting);
        return;
    }
    const bool wasInMemory = job->inMemory;
    LeaveMemory(*job);
    if (job->purged) {
        forget(m_deleting);  // its writer deleted it again
        return;
    }
    forget(m_leftByClear);
    if (wasInMemory && !written)
        m_planner.Remove(*job);  // not on disk: a purge must not count it
}

void PacketStore::AttachRing(DatagramRing* ring)
{
    std::lock_guard lock(m_ringMutex);
    m_rings.push_back(ring);
}

void PacketStore::DetachRing(DatagramRing* ring)
{
    std::lock_guard lock(m_ringMutex);
    std::erase(m_rings, ring);
}

std::optional<StoredDatagram> PacketStore::ReadFromRings(const std::string& fileName)
{
    std::lock_guard lock(m_ringMutex);
    for (const DatagramRing* ring : m_rings)
        if (std::optional<StoredDatagram> held = ring->Read(fileName))
            return held;
    return std::nullopt;
}

void PacketStore::ClearTempFolder()
{
    std::lock_guard clearing(m_clearing);
    // Counted first: a ring's file numbered before this clear is dropped from here on, whether it
    // is added to a ring or handed to the store later.
    m_clears.fetch_add(1);
    {
        std::lock_guard lock(m_ringMutex);
        for (DatagramRing* ring : m_rings)
            ring->Clear();
    }
    {
        std::lock_guard lock(m_mutex);
        // Writes under way stay readable until their writers are done with them.
        std::vector<std::shared_ptr<FileWrite>> underWay;
        m_planner.ForEach([&](const PurgePlanner::FilePtr& file) {
            if (!file->inMemory)
                return;
            if (m_queue->CancelWrite(file, true) == WriteQueue::Cancel::Cancelled)
                LeaveMemory(*file);
            else
                underWay.push_back(file);
        });
        for (auto& file : underWay) {
            m_leftByClear.erase(file->name);  // the key must view the name of the job it maps to
            m_leftByClear.emplace(file->name, file);
        }
        m_planner.Clear();
        // Deletions go with the clear; a write a purge deleted stays unreadable until its writer is done.
        for (auto it = m_deleting.begin(); it != m_deleting.end();)
            it = it->second->unlink ? m_deleting.erase(it) : std::next(it);
        m_newest.clear();
    }
    // Drops what was not started, waits for writes under way, then empties the folder.
    m_queue->BeginClear();
    m_folder.DeleteAll();
    m_queue->EndClear();
}

bool PacketStore::MayPurge(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    return name != m_newest && InMemory(name) == nullptr;
}

void PacketStore::PurgeTempFolder(std::uint64_t bytes)
{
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

void PacketStore::QueuePurge(std::uint64_t bytes)
{
    QueuePurge(bytes, true);
}

std::uint64_t PacketStore::QueuePurge(std::uint64_t bytes, bool spareNewest)
{
    std::vector<std::shared_ptr<FileWrite>> deletions;
    std::uint64_t freed = 0;
    {
        std::lock_guard lock(m_mutex);
        const std::uint64_t epoch = m_queue->Epoch();
        const std::vector<std::shared_ptr<FileWrite>> files =
            m_planner.PurgeFiles(bytes, spareNewest ? m_newest : std::string(), &freed);
        std::vector<WriteQueue::Cancel> results;
        m_queue->CancelWrites(files, results);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::shared_ptr<FileWrite>& file = files[i];
            if (file->inMemory) {
                const WriteQueue::Cancel result = results[i];
                if (result == WriteQueue::Cancel::Cancelled) {
                    LeaveMemory(*file);  // never written
                    continue;
                }
                if (result == WriteQueue::Cancel::AfterWrite) {
                    file->purged = true;  // its writer deletes it once written
                    m_deleting.erase(file->name);
                    m_deleting.emplace(file->name, file);
                    continue;
                }
            }
            auto deletion = std::make_shared<FileWrite>();
            deletion->name = file->name;
            deletion->unlink = true;
            deletion->epoch = epoch;
            m_deleting.erase(deletion->name);  // the key must view the name of the job it maps to
            m_deleting.emplace(deletion->name, deletion);
            deletions.push_back(std::move(deletion));
        }
    }
    for (auto& deletion : deletions)
        m_queue->Push(std::move(deletion), 0);
    return freed;
}

std::string PacketStore::FileName(const std::string& numberText, const std::string& timeText)
{
    std::string name = numberText + "_" + timeText;
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '.' || c == ':' || c == '/'; }, '_');
    return name;
}

std::string PacketStore::FileName(std::uint64_t number, std::string_view timeText)
{
    char digits[20];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), number);
    std::string name;
    name.reserve(static_cast<std::size_t>(end - digits) + 1 + timeText.size());
    name.append(digits, end);
    name += '_';
    const std::size_t time = name.size();
    name.append(timeText);
    std::replace_if(name.begin() + static_cast<std::ptrdiff_t>(time), name.end(),
                    [](char c) { return c == '.' || c == ':' || c == '/'; }, '_');
    return name;
}

bool PacketStore::StoreDatagram(const std::string& fileName, Datagram datagram, std::optional<std::timespec> when)
{
    if (!PacketFolder::IsPlainName(fileName))
        return false;
    if (!m_folder.Write(fileName, datagram.Chars().data(), datagram.Size()))
        return false;
    std::lock_guard lock(m_mutex);
    m_planner.Add(fileName, datagram.Size(), TimeOrNow(when));
    return true;
}

bool PacketStore::QueueDatagram(const std::string& fileName, Datagram datagram,
                                std::shared_ptr<std::atomic<std::uint64_t>> failed, std::uint64_t holdUpTo,
                                std::optional<std::timespec> when)
{
    return QueueBytes(fileName, datagram.Chars(), std::move(failed), holdUpTo, when);
}

bool PacketStore::QueueBytes(std::string fileName, std::string_view bytes,
                             std::shared_ptr<std::atomic<std::uint64_t>> failed, std::uint64_t holdUpTo,
                             std::optional<std::timespec> when, std::optional<std::uint64_t> clears)
{
    if (!PacketFolder::IsPlainName(fileName))
        return false;
    auto job = std::make_shared<FileWrite>();
    job->name = std::move(fileName);
    job->failed = std::move(failed);
    job->inMemory = true;
    const std::uint64_t size = bytes.size();
    {
        std::lock_guard lock(m_mutex);
        // A clear counts itself before it empties the store under this lock: a file of a row
        // numbered before it is either dropped here or found by it.
        if (clears && *clears != m_clears.load())
            return true;
        job->bytes = m_spareRoom.Copy(bytes);
        // The same name again (only after a clear or by a caller storing twice) replaces the old
        // copy; one being written is left to its writer.
        if (std::shared_ptr<FileWrite> old = m_planner.MayList(job->name) || !m_leftByClear.empty()
                                                 ? InMemory(job->name)
                                                 : nullptr) {
            if (m_queue->CancelWrite(old, true) == WriteQueue::Cancel::Cancelled)
                LeaveMemory(*old);
            if (auto it = m_leftByClear.find(job->name); it != m_leftByClear.end() && it->second == old)
                m_leftByClear.erase(it);
        }
        ++m_inMemory;
        m_planner.Add(job, size, TimeOrNow(when));
        m_newest = job->name;
    }
    m_queue->Push(std::move(job), std::min<std::uint64_t>(holdUpTo, m_options.holdBytes));
    return true;
}

std::optional<std::string> PacketStore::ReadDatagram(const std::string& fileName)
{
    if (std::optional<StoredDatagram> held = ReadFromRings(fileName))
        return std::move(held->bytes);
    return Read(fileName, nullptr);
}

std::optional<StoredDatagram> PacketStore::ReadStoredDatagram(const std::string& fileName)
{
    // A ring hands a file to the store before it forgets it, so one of the two has it.
    if (std::optional<StoredDatagram> held = ReadFromRings(fileName))
        return held;
    std::optional<std::timespec> when;
    {
        std::lock_guard lock(m_mutex);
        when = m_planner.Time(fileName);
    }
    StoredDatagram stored;
    std::optional<std::string> bytes = Read(fileName, when ? nullptr : &stored.when);
    if (!bytes)
        return std::nullopt;
    if (when)
        stored.when = *when;
    stored.bytes = std::move(*bytes);
    return stored;
}

std::optional<std::string> PacketStore::Read(const std::string& fileName, std::timespec* when)
{
    if (!PacketFolder::IsPlainName(fileName))
        return std::nullopt;
    {
        std::lock_guard lock(m_mutex);
        if (std::shared_ptr<FileWrite> file = InMemory(fileName)) {
            const std::string& bytes = file->bytes;
            if (when != nullptr)
                *when = TimeOrNow(std::nullopt);  // a write left by a clear: its time is gone
            return bytes.substr(0, std::min(bytes.size(), kMaxReadBytes));
        }
        if (m_deleting.count(fileName) != 0)
            return std::nullopt;
    }
    return m_folder.Read(fileName, kMaxReadBytes, when);
}

void PacketStore::WaitIdle()
{
    m_queue->WaitIdle();
}

std::size_t PacketStore::PendingWrites()
{
    std::lock_guard lock(m_mutex);
    return m_inMemory;
}

std::size_t PacketStore::WaitingProducers()
{
    return m_queue->WaitingProducers();
}

std::int64_t PacketStore::CapFromSetting(const std::string& text)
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
        if (number > kMaxNumber) {
            number = kMaxNumber;
            break;
        }
    }
    return (negative ? -number : number) * kUnit;
}
