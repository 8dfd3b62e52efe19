// The row store: rows in fixed blocks of ids into text pools, with the "Other" texts in per-block arenas.
#include "capture/RowStore.h"

#include <unordered_map>

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/TextPool.h"

namespace {

constexpr std::size_t kRowsPerBlock = 4096;
// A list cell shows far less; the bound keeps every block's arena offsets within 32 bits.
constexpr std::size_t kMaxOtherBytes = 1u << 20;

struct StoredRow {
    TextPool::Id time = 0;
    TextPool::Id protocol = 0;
    TextPool::Id source = 0;
    TextPool::Id destination = 0;
    std::uint32_t otherOffset = 0;
    std::uint32_t otherLength = 0;
};

struct Block {
    Block()
    {
        rows.reserve(kRowsPerBlock);
        bytes.reserve(kRowsPerBlock);
        timesNs.reserve(kRowsPerBlock);
    }
    std::vector<StoredRow> rows;
    std::string otherArena;
    // Each row's length and capture time, for the statistics: 12 bytes a row, in arrays of their own.
    std::vector<std::uint32_t> bytes;
    std::vector<std::int64_t> timesNs;
};

}  // namespace

struct RowStore::Impl {
    // Held by AppendRow from numbering to publishing, and by Clear: numbers stay position + 1.
    std::mutex appendMutex;
    // Guards everything below; readers share it, AppendRow holds it only to publish a row.
    mutable std::shared_mutex rowsMutex;
    std::vector<std::unique_ptr<Block>> blocks;
    std::size_t size = 0;
    TextPool times;
    TextPool protocols;
    TextPool addresses;  // columns 3 and 4, so that ReplaceAddress re-points one id
    std::uint64_t clears = 0;
    std::uint64_t renames = 0;
    bool scrollRequested = false;
    bool ended = false;
    bool addressesChanged = false;
    // Names that ReplaceAddress gave to dotted addresses: a row appended after the answer (its
    // texts were taken before it) shows the name too.
    std::unordered_map<std::string, std::string> renamed;
    CaptureEnd end;

    TextPool::Id AddressId(const std::string& text)
    {
        const std::string* shown = &text;
        // A name may itself have been renamed later; a few steps cover every real chain.
        for (int step = 0; step < 8 && !renamed.empty(); ++step) {
            auto it = renamed.find(*shown);
            if (it == renamed.end())
                break;
            shown = &it->second;
        }
        return addresses.Intern(*shown);
    }

    const StoredRow& RowAt(std::size_t row) const { return blocks[row / kRowsPerBlock]->rows[row % kRowsPerBlock]; }
    StoredRow& RowAt(std::size_t row) { return blocks[row / kRowsPerBlock]->rows[row % kRowsPerBlock]; }
};

RowStore::RowStore() : m_impl(new Impl) {}

RowStore::~RowStore()
{
    delete m_impl;
}

std::uint64_t RowStore::AppendRow(const RowTexts& row, bool autoScroll,
                                  const std::function<void(std::uint64_t number)>& beforeAppend)
{
    std::lock_guard appendGuard(m_impl->appendMutex);
    // Only AppendRow and Clear change size, and both hold appendMutex.
    std::uint64_t number = m_impl->size + 1;
    if (beforeAppend)
        beforeAppend(number);

    const std::string_view other = std::string_view(row.other).substr(0, kMaxOtherBytes);
    std::unique_lock lock(m_impl->rowsMutex);
    Impl& d = *m_impl;
    if (d.size % kRowsPerBlock == 0) {
        if (!d.blocks.empty())
            d.blocks.back()->otherArena.shrink_to_fit();
        d.blocks.push_back(std::make_unique<Block>());
    }
    Block& block = *d.blocks.back();
    StoredRow stored;
    stored.time = d.times.Intern(row.time);
    stored.protocol = d.protocols.Intern(row.protocol);
    stored.source = d.AddressId(row.source);
    stored.destination = d.AddressId(row.destination);
    stored.otherOffset = static_cast<std::uint32_t>(block.otherArena.size());
    stored.otherLength = static_cast<std::uint32_t>(other.size());
    block.otherArena.append(other);
    block.rows.push_back(stored);
    block.bytes.push_back(row.bytes);
    block.timesNs.push_back(row.timeNs);
    ++d.size;
    if (autoScroll)
        d.scrollRequested = true;
    return number;
}

void RowStore::CaptureEnded(const CaptureEnd& end)
{
    std::unique_lock lock(m_impl->rowsMutex);
    m_impl->ended = true;
    m_impl->end = end;
}

void RowStore::Clear(const std::function<void()>& whileLocked)
{
    std::lock_guard appendGuard(m_impl->appendMutex);
    if (whileLocked)
        whileLocked();
    std::unique_lock lock(m_impl->rowsMutex);
    Impl& d = *m_impl;
    std::vector<std::unique_ptr<Block>>().swap(d.blocks);
    d.size = 0;
    d.times.Clear();
    d.protocols.Clear();
    d.addresses.Clear();
    ++d.clears;
}

std::size_t RowStore::Size() const
{
    std::shared_lock lock(m_impl->rowsMutex);
    return m_impl->size;
}

std::string RowStore::Text(std::size_t row, int column) const
{
    std::shared_lock lock(m_impl->rowsMutex);
    const Impl& d = *m_impl;
    if (row >= d.size)
        return {};
    const StoredRow& stored = d.RowAt(row);
    switch (column) {
    case 0:
        return std::to_string(row + 1);
    case 1:
        return std::string(d.times.Text(stored.time));
    case 2:
        return std::string(d.protocols.Text(stored.protocol));
    case 3:
        return std::string(d.addresses.Text(stored.source));
    case 4:
        return std::string(d.addresses.Text(stored.destination));
    case 5:
        return d.blocks[row / kRowsPerBlock]->otherArena.substr(stored.otherOffset, stored.otherLength);
    default:
        return {};
    }
}

void RowStore::SetAddressText(std::size_t row, int column, const std::string& text)
{
    if (column != 3 && column != 4)
        return;
    std::unique_lock lock(m_impl->rowsMutex);
    Impl& d = *m_impl;
    if (row >= d.size)
        return;
    TextPool::Id id = d.addresses.Intern(text);
    StoredRow& stored = d.RowAt(row);
    (column == 3 ? stored.source : stored.destination) = id;
}

void RowStore::ReplaceAddress(const std::string& dotted, const std::string& name)
{
    std::unique_lock lock(m_impl->rowsMutex);
    m_impl->addresses.Redirect(dotted, name);
    m_impl->renamed[dotted] = name;
    ++m_impl->renames;
    m_impl->addressesChanged = true;
}

std::uint64_t RowStore::ReadRows(std::size_t first, std::size_t count,
                                  const std::function<void(const RowFacts&)>& visit) const
{
    std::shared_lock lock(m_impl->rowsMutex);
    const Impl& d = *m_impl;
    const std::size_t end = first < d.size ? first + std::min(count, d.size - first) : first;
    RowFacts facts;
    for (std::size_t row = first; row < end; ++row) {
        const Block& block = *d.blocks[row / kRowsPerBlock];
        const std::size_t at = row % kRowsPerBlock;
        const StoredRow& stored = block.rows[at];
        facts.protocol = d.protocols.Text(stored.protocol);
        facts.source = d.addresses.Text(stored.source);
        facts.destination = d.addresses.Text(stored.destination);
        facts.bytes = block.bytes[at];
        facts.timeNs = block.timesNs[at];
        visit(facts);
    }
    return d.clears;
}

std::uint64_t RowStore::RenameCount() const
{
    std::shared_lock lock(m_impl->rowsMutex);
    return m_impl->renames;
}

std::vector<std::pair<std::string, std::string>> RowStore::RenamedAddresses() const
{
    std::shared_lock lock(m_impl->rowsMutex);
    return {m_impl->renamed.begin(), m_impl->renamed.end()};
}

RowStore::Changes RowStore::Poll()
{
    std::unique_lock lock(m_impl->rowsMutex);
    Impl& d = *m_impl;
    Changes changes;
    changes.clears = d.clears;
    changes.size = d.size;
    changes.scrollRequested = std::exchange(d.scrollRequested, false);
    changes.ended = std::exchange(d.ended, false);
    changes.addressesChanged = std::exchange(d.addressesChanged, false);
    if (changes.ended)
        changes.end = d.end;
    return changes;
}

std::size_t RowStore::MemoryBytes() const
{
    std::shared_lock lock(m_impl->rowsMutex);
    const Impl& d = *m_impl;
    std::size_t bytes = sizeof(Impl) + d.blocks.capacity() * sizeof(std::unique_ptr<Block>);
    for (const auto& block : d.blocks)
        bytes += sizeof(Block) + block->rows.capacity() * sizeof(StoredRow) + block->otherArena.capacity() +
                 block->bytes.capacity() * sizeof(std::uint32_t) + block->timesNs.capacity() * sizeof(std::int64_t);
    return bytes + d.times.MemoryBytes() + d.protocols.MemoryBytes() + d.addresses.MemoryBytes();
}
