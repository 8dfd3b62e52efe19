// Tests of the listing thread's ring in front of the temporary store: exact reads, purge order across both, clears and hand-over.
#include "capture/DatagramRing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture/PacketStore.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kNoCapHold = 1u << 30;  // the store's own hold limit applies

std::string Bytes(std::size_t size, std::uint64_t seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed * 7) & 0xFF);
    return bytes;
}

std::string Time(std::uint64_t number)
{
    return "10:00:" + std::to_string(number % 60) + "." + std::to_string(number % 1000);
}

std::timespec When(std::uint64_t number)
{
    return {static_cast<std::time_t>(1'700'000'000 + number), static_cast<long>(number * 1000)};
}

struct Scratch {
    explicit Scratch(TempWriterOptions options = {})
        : store(dir.Path().string(), [&] {
              options.beforeWrite = [this](const std::string&) { ++writes; };
              return options;
          }())
    {
    }
    std::string Name(std::uint64_t number) const { return PacketStore::FileName(number, Time(number)); }
    void Add(DatagramRing& ring, std::uint64_t number, std::size_t size, std::uint64_t holdUpTo = kNoCapHold)
    {
        ring.Add(number, Time(number), Bytes(size, number), When(number), store.Clears(), holdUpTo);
        ring.Trim();
    }
    bool Has(std::uint64_t number) { return store.ReadDatagram(Name(number)).has_value(); }

    TempDir dir;
    std::atomic<int> writes{0};
    PacketStore store;
    std::shared_ptr<std::atomic<std::uint64_t>> failed = std::make_shared<std::atomic<std::uint64_t>>(0);
};

TEST(DatagramRing, EveryFileReadsBackExactlyWhileTheRingWrapsAndGrows)
{
    Scratch s;
    DatagramRing ring(s.store, s.failed);
    std::deque<std::pair<std::uint64_t, std::size_t>> live;  // what the purges leave, oldest first
    std::vector<std::uint64_t> purged;
    // Light purges let the files pile up to the buffer's size (it wraps close to its oldest file,
    // then grows); every sixteenth purge takes nearly all of them.
    constexpr std::uint64_t kRows = 8000;
    for (std::uint64_t n = 1; n <= kRows; ++n) {
        const std::size_t size = n % 500 == 0 ? 65535 : (n * 37) % 1500 + 1;
        s.Add(ring, n, size);
        live.emplace_back(n, size);
        if (n % 97 == 0) {
            const std::uint64_t bytes = n % (97 * 16) == 0 ? 1'200'000 : 20'000 + n;
            ring.Purge(bytes);
            std::uint64_t freed = 0;
            while (freed < bytes && live.size() > 1) {
                freed += live.front().second;
                purged.push_back(live.front().first);
                live.pop_front();
            }
        }
        if (n % 61 == 0 || n == kRows) {
            for (const auto& [number, bytes] : live) {
                const std::optional<StoredDatagram> read = s.store.ReadStoredDatagram(s.Name(number));
                ASSERT_TRUE(read.has_value()) << number;
                ASSERT_EQ(read->bytes, Bytes(bytes, number)) << number;
                ASSERT_EQ(read->when.tv_sec, When(number).tv_sec) << number;
                ASSERT_EQ(read->when.tv_nsec, When(number).tv_nsec) << number;
            }
        }
    }
    for (std::uint64_t number : purged)
        EXPECT_FALSE(s.Has(number)) << number;
    EXPECT_FALSE(s.store.ReadDatagram(PacketStore::FileName(live.back().first, "other time")).has_value());
    EXPECT_EQ(ring.Files(), live.size());
    EXPECT_EQ(s.writes.load(), 0) << "nothing is written while the ring holds it";
}

TEST(DatagramRing, AFileThatDoesNotFitBeforeTheOldestOneMakesRoomInsteadOfOverwritingIt)
{
    // Seventeen files fill the first buffer (1 MiB) but 16 bytes; the oldest goes, and the next
    // file fits exactly in its place (extra 0) or is one byte too large for it (extra 1). A file of
    // five bytes follows.
    constexpr std::size_t kRoom = 61'680;  // the one-character time text and the bytes
    for (std::size_t extra : {0u, 1u}) {
        Scratch s;
        DatagramRing ring(s.store, s.failed);
        auto add = [&](std::uint64_t number, std::size_t size) {
            ring.Add(number, "T", Bytes(size, number), When(number), s.store.Clears(), kNoCapHold);
        };
        for (std::uint64_t n = 1; n <= 17; ++n)
            add(n, kRoom - 1);
        ring.Purge(1);
        add(18, kRoom - 1 + extra);
        add(19, 5);
        for (std::uint64_t n = 2; n <= 19; ++n) {
            const std::size_t size = n == 19 ? 5 : n == 18 ? kRoom - 1 + extra : kRoom - 1;
            EXPECT_EQ(s.store.ReadDatagram(PacketStore::FileName(n, "T")), Bytes(size, n)) << n << " extra " << extra;
        }
        EXPECT_FALSE(s.store.ReadDatagram(PacketStore::FileName(1, "T")).has_value());
    }
}

TEST(DatagramRing, APurgeTakesTheStoresOlderFilesFirstAndNeverTheNewest)
{
    Scratch s;
    DatagramRing ring(s.store, s.failed);
    for (std::uint64_t n = 1; n <= 3; ++n)
        s.Add(ring, n, 100);
    ring.HandOver();  // 1 to 3 are the store's now, held in memory
    EXPECT_EQ(ring.Files(), 0u);
    for (std::uint64_t n = 4; n <= 6; ++n)
        s.Add(ring, n, 100);
    ring.Purge(301);  // the store's three, then the ring's oldest
    for (std::uint64_t n = 1; n <= 6; ++n)
        EXPECT_EQ(s.Has(n), n >= 5) << n;
    ring.Purge(1'000'000);
    EXPECT_FALSE(s.Has(5));
    EXPECT_TRUE(s.Has(6)) << "the newest file stays";
    ring.HandOver();
    ring.Purge(1'000'000);  // the ring is empty: the store spares its newest itself
    EXPECT_TRUE(s.Has(6));
    s.store.WaitIdle();
    EXPECT_EQ(s.writes.load(), 1);
    EXPECT_EQ(*s.failed, 0u);
}

TEST(DatagramRing, AClearDropsItsFilesAndEveryFileNumberedBeforeIt)
{
    Scratch s;
    DatagramRing ring(s.store, s.failed);
    const std::uint64_t before = s.store.Clears();
    s.Add(ring, 1, 50);
    s.Add(ring, 2, 50);
    s.store.ClearTempFolder();
    EXPECT_EQ(ring.Files(), 0u);
    EXPECT_FALSE(s.Has(1));
    EXPECT_FALSE(s.Has(2));
    // Numbered before the clear, added or handed on after it: dropped either way.
    ring.Add(3, Time(3), Bytes(50, 3), When(3), before, kNoCapHold);
    EXPECT_EQ(ring.Files(), 0u);
    EXPECT_TRUE(s.store.QueueBytes(s.Name(4), Bytes(50, 4), s.failed, 0, When(4), before));
    s.store.WaitIdle();
    EXPECT_FALSE(s.Has(3));
    EXPECT_FALSE(s.Has(4));
    s.Add(ring, 1, 50);  // numbering starts again after a clear
    EXPECT_EQ(s.store.ReadDatagram(s.Name(1)), Bytes(50, 1));
    EXPECT_EQ(s.writes.load(), 0);
    EXPECT_EQ(*s.failed, 0u);
}

TEST(DatagramRing, BeyondTheStoresHoldTheOldestAreWrittenAndTheRestAreHandedOnAtTheEnd)
{
    TempWriterOptions options;
    options.holdBytes = 10'000;
    options.quiet = std::chrono::hours(1);  // only the ring's hand-over and the end write anything
    Scratch s(options);
    {
        DatagramRing ring(s.store, s.failed);
        for (std::uint64_t n = 1; n <= 30; ++n) {
            s.Add(ring, n, 1000);
            EXPECT_LE(ring.Bytes(), 10'000u) << n;
        }
        EXPECT_EQ(ring.Files(), 10u);
    }  // the ring hands its last ten on as it ends
    for (std::uint64_t n = 1; n <= 30; ++n)
        EXPECT_EQ(s.store.ReadDatagram(s.Name(n)), Bytes(1000, n)) << n;
    s.store.WaitIdle();
    std::size_t onDisk = 0;
    for (const auto& entry : fs::directory_iterator(s.store.GetTempFolder())) {
        (void)entry;
        ++onDisk;
    }
    EXPECT_EQ(onDisk, 30u);
    EXPECT_EQ(s.writes.load(), 30);
    EXPECT_EQ(*s.failed, 0u);
}

}  // namespace
