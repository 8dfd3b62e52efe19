// The row store: rows in fixed blocks of ids into text pools; full blocks are packed by a thread of their own.
#include "capture/RowStore.h"

#include <unordered_map>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "capture/RowBlock.h"
#include "capture/RowBlockPacker.h"
#include "capture/TextPool.h"

namespace {

constexpr std::size_t kRowsPerBlock = 4096;
// A list cell shows far less; the bound keeps every block's arena offsets within 32 bits.
constexpr std::size_t kMaxOtherBytes = 1u << 20;
// Room reserved per row for "Other" texts: the TCP plug-in's summary of a segment takes about 70.
constexpr std::size_t kOtherBytesPerRow = 80;
// Unpacked blocks kept for reading: a screenful of rows spans at most two blocks; the rest serve
// jumping back and forth and a copy or search that walks the rows.
constexpr std::size_t kCachedBlocks = 4;

struct Block {
    Block()
    {
        // Room of one size for every block, so that a packed block's room serves the next one
        // instead of leaving holes of every size behind.
        raw.rows.reserve(kRowsPerBlock);
        raw.otherArena.reserve(kRowsPerBlock * kOtherBytesPerRow);
    }
    // The rows while the block is open, and after it is full until the packer has packed it.
    RowBlock raw;
    // The packed rows once full; raw is then empty.
    std::string packed;
    bool isPacked = false;
};

// A block unpacked for reading.
struct CachedBlock {
    std::size_t index = 0;
    std::shared_ptr<const RowBlock> rows;
};

}  // namespace

struct RowStore::Impl {
    // Held by AppendRow from numbering to publishing, and by Clear: numbers stay position + 1.
    std::mutex appendMutex;
    // Guards everything below but the cache and the packer's queue; readers share it, AppendRow
    // holds it only to publish a row.
    mutable std::shared_mutex rowsMutex;
    // Shared with the packer, which reads a full block without the lock while it packs it.
    std::vector<std::shared_ptr<Block>> blocks;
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

    // Unpacked blocks, newest use first; taken under rowsMutex (shared or not), then cacheMutex.
    mutable std::mutex cacheMutex;
    mutable std::array<CachedBlock, kCachedBlocks> cache;
    mutable std::size_t cached = 0;
    mutable RowBlockPacker readPacker;

    // Full blocks waiting to be packed: (block index, clears at the time).
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<std::pair<std::size_t, std::uint64_t>> queue;
    bool packing = false;  // the packer holds a job taken from the queue
    bool stopping = false;
    std::thread packerThread;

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

    // The rows of block index for reading; hold keeps an unpacked block alive while it is read.
    // Needs rowsMutex held (shared is enough).
    const RowBlock& Readable(std::size_t index, std::shared_ptr<const RowBlock>& hold) const
    {
        const Block& block = *blocks[index];
        if (!block.isPacked)
            return block.raw;
        std::lock_guard guard(cacheMutex);
        for (std::size_t i = 0; i < cached; ++i) {
            if (cache[i].index == index) {
                std::rotate(cache.begin(), cache.begin() + static_cast<long>(i), cache.begin() + static_cast<long>(i) + 1);
                hold = cache[0].rows;
                return *hold;
            }
        }
        hold = std::make_shared<const RowBlock>(readPacker.Unpack(block.packed, BlockRows(index)));
        cached = std::min(cached + 1, kCachedBlocks);
        std::rotate(cache.begin(), cache.begin() + static_cast<long>(cached) - 1, cache.begin() + static_cast<long>(cached));
        cache[0] = CachedBlock{index, hold};
        return *hold;
    }

    std::size_t BlockRows(std::size_t index) const
    {
        return std::min(kRowsPerBlock, size - index * kRowsPerBlock);
    }

    void ForgetCached(std::size_t index) const
    {
        std::lock_guard guard(cacheMutex);
        for (std::size_t i = 0; i < cached; ++i) {
            if (cache[i].index == index) {
                std::rotate(cache.begin() + static_cast<long>(i), cache.begin() + static_cast<long>(i) + 1,
                            cache.begin() + static_cast<long>(cached));
                cache[--cached] = {};
                return;
            }
        }
    }

    void ForgetAllCached() const
    {
        std::lock_guard guard(cacheMutex);
        cache = {};
        cached = 0;
    }

    void PackerLoop()
    {
        RowBlockPacker packer;
        std::unique_lock queueLock(queueMutex);
        for (;;) {
            queueChanged.wait(queueLock, [this] { return stopping || !queue.empty(); });
            if (stopping)
                return;
            const auto [index, clearsThen] = queue.front();
            queue.pop_front();
            packing = true;
            queueLock.unlock();
            PackOne(packer, index, clearsThen);
            queueLock.lock();
            packing = false;
            queueChanged.notify_all();
        }
    }

    // A full block's rows change only here (under the lock, when packed) and in SetAddressText,
    // which waits until the block is packed: so it is read without the lock while it is packed,
    // and appends and reads go on meanwhile.
    void PackOne(RowBlockPacker& packer, std::size_t index, std::uint64_t clearsThen)
    {
        std::shared_ptr<Block> block;
        {
            std::shared_lock lock(rowsMutex);
            if (clears != clearsThen || index >= blocks.size() || blocks[index]->isPacked)
                return;
            block = blocks[index];
        }
        std::string packed = packer.Pack(block->raw);
        std::unique_lock lock(rowsMutex);
        if (clears != clearsThen)
            return;
        block->packed = std::move(packed);
        block->isPacked = true;
        RowBlock().rows.swap(block->raw.rows);
        std::string().swap(block->raw.otherArena);
    }
};

RowStore::RowStore() : m_impl(new Impl)
{
    m_impl->packerThread = std::thread([impl = m_impl] { impl->PackerLoop(); });
}

RowStore::~RowStore()
{
    {
        std::lock_guard guard(m_impl->queueMutex);
        m_impl->stopping = true;
    }
    m_impl->queueChanged.notify_all();
    m_impl->packerThread.join();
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
        if (!d.blocks.empty()) {
            {
                std::lock_guard guard(d.queueMutex);
                d.queue.emplace_back(d.blocks.size() - 1, d.clears);
            }
            d.queueChanged.notify_all();
        }
        d.blocks.push_back(std::make_shared<Block>());
    }
    Block& block = *d.blocks.back();
    StoredRow stored;
    stored.time = d.times.Intern(row.time);
    stored.protocol = d.protocols.Intern(row.protocol);
    stored.source = d.AddressId(row.source);
    stored.destination = d.AddressId(row.destination);
    stored.otherOffset = static_cast<std::uint32_t>(block.raw.otherArena.size());
    stored.otherLength = static_cast<std::uint32_t>(other.size());
    stored.bytes = row.bytes;
    stored.timeNs = row.timeNs;
    block.raw.otherArena.append(other);
    block.raw.rows.push_back(stored);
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
    {
        std::lock_guard guard(d.queueMutex);
        d.queue.clear();
    }
    std::vector<std::shared_ptr<Block>>().swap(d.blocks);
    d.ForgetAllCached();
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
    if (column == 0)
        return std::to_string(row + 1);
    if (column < 1 || column > 5)
        return {};
    std::shared_ptr<const RowBlock> hold;
    const RowBlock& block = d.Readable(row / kRowsPerBlock, hold);
    const StoredRow& stored = block.rows[row % kRowsPerBlock];
    switch (column) {
    case 1:
        return std::string(d.times.Text(stored.time));
    case 2:
        return std::string(d.protocols.Text(stored.protocol));
    case 3:
        return std::string(d.addresses.Text(stored.source));
    case 4:
        return std::string(d.addresses.Text(stored.destination));
    default:
        return block.otherArena.substr(stored.otherOffset, stored.otherLength);
    }
}

void RowStore::SetAddressText(std::size_t row, int column, const std::string& text)
{
    if (column != 3 && column != 4)
        return;
    Impl& d = *m_impl;
    std::unique_lock lock(d.rowsMutex);
    const std::size_t index = row / kRowsPerBlock;
    // A full block not packed yet is being packed from its rows: wait for the packing.
    while (row < d.size && index + 1 < d.blocks.size() && !d.blocks[index]->isPacked) {
        const std::uint64_t clearsThen = d.clears;
        lock.unlock();
        WaitUntilPacked();
        lock.lock();
        if (d.clears != clearsThen)
            return;
    }
    if (row >= d.size)
        return;
    TextPool::Id id = d.addresses.Intern(text);
    Block& block = *d.blocks[index];
    if (block.isPacked) {
        // One cell of a packed block: unpack, rewrite, pack again (a user's command, not a stream).
        RowBlock rows = d.readPacker.Unpack(block.packed, d.BlockRows(index));
        StoredRow& stored = rows.rows[row % kRowsPerBlock];
        (column == 3 ? stored.source : stored.destination) = id;
        block.packed = d.readPacker.Pack(rows);
        d.ForgetCached(index);
    } else {
        StoredRow& stored = block.raw.rows[row % kRowsPerBlock];
        (column == 3 ? stored.source : stored.destination) = id;
    }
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
    // A packed block is unpacked once for all its rows read here.
    std::shared_ptr<const RowBlock> hold;
    const RowBlock* rows = nullptr;
    std::size_t rowsIndex = 0;
    for (std::size_t row = first; row < end; ++row) {
        const std::size_t index = row / kRowsPerBlock;
        if (rows == nullptr || rowsIndex != index) {
            rows = &d.Readable(index, hold);
            rowsIndex = index;
        }
        const std::size_t at = row % kRowsPerBlock;
        const StoredRow& stored = rows->rows[at];
        facts.protocol = d.protocols.Text(stored.protocol);
        facts.source = d.addresses.Text(stored.source);
        facts.destination = d.addresses.Text(stored.destination);
        facts.bytes = stored.bytes;
        facts.timeNs = stored.timeNs;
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

void RowStore::WaitUntilPacked()
{
    std::unique_lock queueLock(m_impl->queueMutex);
    m_impl->queueChanged.wait(queueLock, [this] { return m_impl->queue.empty() && !m_impl->packing; });
}

std::size_t RowStore::MemoryBytes() const
{
    std::shared_lock lock(m_impl->rowsMutex);
    const Impl& d = *m_impl;
    std::size_t bytes = sizeof(Impl) + d.blocks.capacity() * sizeof(std::shared_ptr<Block>);
    for (const auto& block : d.blocks)
        bytes += sizeof(Block) + block->raw.rows.capacity() * sizeof(StoredRow) + block->raw.otherArena.capacity() +
                 block->packed.capacity();
    {
        std::lock_guard guard(d.cacheMutex);
        for (std::size_t i = 0; i < d.cached; ++i)
            bytes += d.cache[i].rows->rows.capacity() * sizeof(StoredRow) + d.cache[i].rows->otherArena.capacity();
    }
    return bytes + d.times.MemoryBytes() + d.protocols.MemoryBytes() + d.addresses.MemoryBytes();
}
