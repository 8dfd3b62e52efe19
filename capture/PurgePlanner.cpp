// Purge planning over the store's file list: oldest first, the spared file passed over.
#include "capture/PurgePlanner.h"

#include <algorithm>

namespace {

// Keeps stored files in a deque ordered by age, where a file's sequence number minus m_first is
// its index. Add appends and indexes a name by number or by hash; lookups turn either index back
// into a deque position and check that the entry still matches. Removal happens in two steps:
// Forget marks an entry and adjusts the totals, then DropRemovedAtFront pops marked entries once
// they are oldest. Positions of the remaining files thus stay computable without renumbering.
constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// The leading number of a name "<number>_...", or nothing.
std::optional<std::uint64_t> LeadingNumber(std::string_view name)
{
    std::uint64_t number = 0;
    std::size_t i = 0;
    // Nineteen digits always fit in 64 bits. A twentieth digit stops the loop and then fails the
    // underscore test, so a longer number is rejected rather than wrapped.
    for (; i < name.size() && i < 19 && name[i] >= '0' && name[i] <= '9'; ++i)
        number = number * 10 + static_cast<std::uint64_t>(name[i] - '0');
    if (i == 0 || i >= name.size() || name[i] != '_')
        return std::nullopt;
    return number;
}

}  // namespace

void PurgePlanner::Add(const std::string& name, std::uint64_t size, const std::timespec& when)
{
    auto file = std::make_shared<FileWrite>();
    file->name = name;
    Add(std::move(file), size, when);
}

// Numbers in m_numbered must strictly increase, so a name that breaks the order goes to m_others.
// After 5_a and 7_a, adding 6_a is hashed, and adding 7_a again forgets the old entry and hashes
// the new one.
void PurgePlanner::Add(FilePtr file, std::uint64_t size, const std::timespec& when)
{
    // A number above every number listed so far is a new name: nothing to look up.
    const bool numbered = !MayList(file->name);
    const std::optional<std::uint64_t> number = numbered ? LeadingNumber(file->name) : std::nullopt;
    if (!numbered)
        if (const std::optional<std::size_t> old = FindIndex(file->name))
            Forget(m_files[*old]);  // known already: the old entry is forgotten
    // Forget pops nothing, so this is still the index of the coming push_back: with m_first 3 and
    // two entries the sequence is 5, index 2.
    const std::uint64_t sequence = m_first + m_files.size();
    file->sequence = sequence;
    if (numbered) {
        m_numbered.emplace_back(*number, sequence);
        m_lastNumber = number;
    } else {
        m_others.insert_or_assign(file->name, sequence);
    }
    m_files.push_back({std::move(file), size,
                       static_cast<std::int64_t>(when.tv_sec) * kNanosecondsPerSecond + when.tv_nsec, true, !numbered});
    ++m_count;
    m_bytes += size;
}

std::optional<std::size_t> PurgePlanner::FindIndex(std::string_view name) const
{
    // An index may still point at a popped or forgotten entry, so range, stored flag and name are
    // all checked before a position is returned.
    auto listed = [&](std::uint64_t sequence) -> std::optional<std::size_t> {
        if (sequence < m_first || sequence - m_first >= m_files.size())
            return std::nullopt;
        const auto index = static_cast<std::size_t>(sequence - m_first);
        const File& file = m_files[index];
        return file.stored && file.file->name == name ? std::optional(index) : std::nullopt;
    };
    if (const std::optional<std::uint64_t> number = LeadingNumber(name); number && !m_numbered.empty()) {
        // Pairing with sequence 0 makes the search land on the entry of that number, if there is
        // one. When that entry is stale or has another name, the hash index is tried next.
        const auto it = std::lower_bound(m_numbered.begin(), m_numbered.end(), std::make_pair(*number, std::uint64_t{0}));
        if (it != m_numbered.end() && it->first == *number)
            if (const std::optional<std::size_t> index = listed(it->second))
                return index;
    }
    if (m_others.empty())
        return std::nullopt;
    const auto it = m_others.find(std::string(name));
    return it == m_others.end() ? std::nullopt : listed(it->second);
}

const PurgePlanner::File* PurgePlanner::FindFile(std::string_view name) const
{
    const std::optional<std::size_t> index = FindIndex(name);
    return index ? &m_files[*index] : nullptr;
}

const PurgePlanner::FilePtr* PurgePlanner::Find(std::string_view name) const
{
    const File* file = FindFile(name);
    return file != nullptr ? &file->file : nullptr;
}

// True means only that a lookup is needed: m_lastNumber outlives the file that set it until the
// list runs empty.
bool PurgePlanner::MayList(std::string_view name) const
{
    const std::optional<std::uint64_t> number = LeadingNumber(name);
    return !number || (m_lastNumber && *number <= *m_lastNumber);
}

bool PurgePlanner::IsListed(const FileWrite& file) const
{
    if (file.sequence < m_first || file.sequence - m_first >= m_files.size())
        return false;
    const File& entry = m_files[static_cast<std::size_t>(file.sequence - m_first)];
    // Sequences start again at 0 once the list is empty, so an old file's sequence can belong to
    // another entry; comparing pointers tells them apart.
    return entry.stored && entry.file.get() == &file;
}

// Call it only on a stored entry, as a second call would subtract count and size twice. The hash
// entry is erased by name, so the name must not change while listed.
void PurgePlanner::Forget(File& file)
{
    if (file.hashed)
        m_others.erase(file.file->name);
    file.stored = false;
    --m_count;
    m_bytes -= file.size;
}

std::optional<std::timespec> PurgePlanner::Time(const std::string& name) const
{
    const File* file = FindFile(name);
    if (file == nullptr)
        return std::nullopt;
    std::timespec when{};
    when.tv_sec = static_cast<std::time_t>(file->nanoseconds / kNanosecondsPerSecond);
    // 1,500,000,000 nanoseconds split into 1 second and 500,000,000 nanoseconds.
    when.tv_nsec = static_cast<long>(file->nanoseconds % kNanosecondsPerSecond);
    return when;
}

bool PurgePlanner::Remove(const std::string& name)
{
    const std::optional<std::size_t> index = FindIndex(name);
    if (!index)
        return false;
    Forget(m_files[*index]);
    DropRemovedAtFront();
    return true;
}

void PurgePlanner::Remove(const FileWrite& file)
{
    if (!IsListed(file))
        return;
    Forget(m_files[static_cast<std::size_t>(file.sequence - m_first)]);
    DropRemovedAtFront();
}

void PurgePlanner::DropRemovedAtFront()
{
    while (!m_files.empty() && !m_files.front().stored) {
        m_files.pop_front();
        ++m_first;
    }
    // Sequences rise along m_numbered too, so the entries of popped files are all at its front.
    while (!m_numbered.empty() && m_numbered.front().second < m_first)
        m_numbered.pop_front();
    // With no file left the numbering starts over, and low numbers can be indexed by number again.
    // m_others needs no clearing, because Forget already erased each hashed name.
    if (m_files.empty()) {
        m_first = 0;
        m_numbered.clear();
        m_lastNumber.reset();
    }
}

void PurgePlanner::Clear()
{
    m_others.clear();
    m_numbered.clear();
    m_lastNumber.reset();
    m_files.clear();
    m_first = 0;
    m_count = 0;
    m_bytes = 0;
}

std::vector<PurgePlanner::FilePtr> PurgePlanner::PurgeFiles(std::uint64_t bytes, const std::string& spare,
                                                            std::uint64_t* freedBytes)
{
    std::vector<FilePtr> deleted;
    std::uint64_t freed = 0;
    // Whole files are taken, so more than asked may be freed: sizes 40, 50 and 30 with 60 wanted
    // give up the first two, 90 bytes. When the files run out, less is freed.
    for (std::size_t i = 0; i < m_files.size() && freed < bytes; ++i) {
        File& file = m_files[i];
        if (!file.stored || file.file->name == spare)
            continue;
        freed += file.size;
        Forget(file);
        deleted.push_back(file.file);
    }
    // Popping waits until the loop is over, since it would shift the indices. A spared file at the
    // front keeps the forgotten entries behind it in the deque until it goes itself.
    DropRemovedAtFront();
    if (freedBytes != nullptr)
        *freedBytes = freed;
    return deleted;
}

std::vector<std::string> PurgePlanner::Purge(std::uint64_t bytes, const std::string& spare)
{
    std::vector<std::string> names;
    for (const FilePtr& file : PurgeFiles(bytes, spare))
        names.push_back(file->name);
    return names;
}
