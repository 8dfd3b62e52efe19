// Tests of the temporary store's writer threads and holding: reads see pending files at once, purges and clears never race the writers, a full queue holds the producer.
#include "capture/PacketStore.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/DescribeBytes.h"
#include "tests/support/Eventually.h"
#include "capture/RowStore.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Byte i is (i * 13 + seed) mod 256, so Bytes(300, 1) starts 1, 14, 27. Seeds that differ modulo
// 256 differ at every position, so a file returned with another file's bytes fails the comparison
// even if the sizes match.
std::string Bytes(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 13 + static_cast<std::size_t>(seed)) & 0xFF);
    return bytes;
}

// Sorted because directory iteration has no defined order. The order is that of text, so "10_x"
// would come before "2_x".
std::vector<std::string> FileNames(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Holds every write at the writer thread until opened.
class WriteGate {
public:
    void Pass(const std::string&)
    {
        // The arrival is counted before the wait, which lets WaitEntered return while the write is
        // still held. One condition variable serves both the writer and the test, hence
        // notify_all.
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void WaitEntered(int count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Goes from false to true once and stays there: after Open, later writes pass without
    // stopping.
    bool m_open = false;
    // Counts arrivals and never falls, so writes already let through are included.
    int m_entered = 0;
};

class PacketStoreQueueTest : public ::testing::Test {
protected:
    // One writer behind the gate, so which file is being written and which are queued is known.
    PacketStore& Gated(std::size_t queueFiles = 8192, std::size_t queueBytes = 16u << 20)
    {
        TempWriterOptions options;
        options.writers = 1;
        options.queueFiles = queueFiles;
        options.queueBytes = queueBytes;
        options.beforeWrite = [this](const std::string& name) { m_gate.Pass(name); };
        // The callback captures the fixture and runs on the writer thread. The returned reference
        // stays valid until m_folder is replaced or the fixture ends.
        m_folder = std::make_unique<PacketStore>(m_dir.Path().string(), options);
        return *m_folder;
    }

    TempDir m_dir;
    WriteGate m_gate;
    // Declared last so that it is destroyed first, while the gate its writer calls and the
    // directory it writes to still exist.
    std::unique_ptr<PacketStore> m_folder;
};

TEST(PacketStoreQueue, EveryQueuedFileIsReadBackAtOnceWithItsBytes)
{
    TempDir dir;
    for (std::size_t writers : {1u, 4u}) {
        TempWriterOptions options;
        options.writers = writers;
        PacketStore folder(dir.Path().string(), options);
        for (int i = 1; i <= 1500; ++i) {
            const std::string name = std::to_string(i) + "_w" + std::to_string(writers);
            // Sizes run from 2 up to 1500 at i = 1499, then 1 at i = 1500.
            const std::string bytes = Bytes(static_cast<std::size_t>(i % 1500 + 1), i);
            ASSERT_TRUE(folder.QueueDatagram(name, DescribeBytes(bytes)));
            // Read straight after queueing, without WaitIdle: the answer must be the same whether
            // the file is still queued, being written or already on disk.
            ASSERT_EQ(folder.ReadDatagram(name), bytes) << name;
        }
        folder.ClearTempFolder();
    }
}

TEST_F(PacketStoreQueueTest, ReadDuringTheWriteGivesItsBytes)
{
    PacketStore& folder = Gated();
    const std::string bytes = Bytes(300, 1);
    ASSERT_TRUE(folder.QueueDatagram("1_a", DescribeBytes(bytes)));
    m_gate.WaitEntered(1);
    // Set just before the read starts, not during it. The yields in the opener make it likely that
    // the read is in progress when the gate opens, but the expected bytes are the same in either
    // order.
    std::atomic<bool> reading{false};
    std::thread opener([&] {
        ASSERT_TRUE(Eventually([&] { return reading.load(); }));
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
        m_gate.Open();
    });
    reading = true;
    EXPECT_EQ(folder.ReadDatagram("1_a"), bytes);
    opener.join();
}

TEST_F(PacketStoreQueueTest, PurgeSparesPendingWritesAndTheNewestFile)
{
    // The gate is closed throughout the setup. StoreDatagram still gets its five files into the
    // folder because it does not pass through the gated writer.
    PacketStore& folder = Gated();
    const std::string old = Bytes(100, 2);
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(folder.StoreDatagram(std::to_string(i) + "_old", DescribeBytes(old)));
    const std::string fresh = Bytes(200, 3);
    ASSERT_TRUE(folder.QueueDatagram("6_new", DescribeBytes(fresh)));  // being written, held at the gate
    m_gate.WaitEntered(1);
    ASSERT_TRUE(folder.QueueDatagram("7_new", DescribeBytes(fresh)));  // still queued
    EXPECT_EQ(folder.PendingWrites(), 2u);

    // The purge asks for more than everything stored (5 * 100 + 2 * 200 = 900 bytes). 5_old goes
    // too, although it is the newest file on disk, because the newest file overall is the pending
    // 7_new.
    folder.PurgeTempFolder(1'000'000);
    EXPECT_TRUE(FileNames(folder.GetTempFolder()).empty());  // the old files went, nothing else was there yet
    m_gate.Open();
    folder.WaitIdle();
    EXPECT_EQ(FileNames(folder.GetTempFolder()), (std::vector<std::string>{"6_new", "7_new"}));

    // Written now, only the newest row's file is spared; a background purge acts alike.
    folder.QueuePurge(1'000'000);
    // WaitIdle has to cover the queued purge's deletions as well as writes, since the folder is
    // listed right after it.
    folder.WaitIdle();
    EXPECT_EQ(FileNames(folder.GetTempFolder()), std::vector<std::string>{"7_new"});
    EXPECT_EQ(folder.ReadDatagram("7_new"), fresh);
}

struct QueueLimit {
    // Becomes the suffix of the test's name, so it may hold only characters that GoogleTest
    // accepts there.
    const char* what;
    std::size_t files;
    std::size_t bytes;
};

class PacketStoreQueueLimitTest : public PacketStoreQueueTest, public ::testing::WithParamInterface<QueueLimit> {};

TEST_P(PacketStoreQueueLimitTest, FullQueueHoldsTheProducerAndDropsNothing)
{
    PacketStore& folder = Gated(GetParam().files, GetParam().bytes);
    std::vector<std::string> bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(Bytes(600, i));
    // Once the writer has taken this file it no longer uses a place in the file limit: with a
    // limit of 2, both 2_q and 3_q still fit behind it.
    ASSERT_TRUE(folder.QueueDatagram("1_q", DescribeBytes(bytes[0])));  // taken by the writer
    m_gate.WaitEntered(1);
    ASSERT_TRUE(folder.QueueDatagram("2_q", DescribeBytes(bytes[1])));
    // With a limit of one file, 2_q has filled the queue. Queueing 3_q here would block the test's
    // own thread while the gate is closed, and nothing would open it.
    if (GetParam().files > 1) {
        ASSERT_TRUE(folder.QueueDatagram("3_q", DescribeBytes(bytes[2])));
    }
    std::atomic<bool> returned{false};
    std::thread producer([&] {
        folder.QueueDatagram("4_q", DescribeBytes(bytes[3]));
        returned = true;
    });
    // Waiting for the store to report a blocked producer, rather than sleeping, makes the next
    // check meaningful: the producer has reached the full queue and not merely failed to start.
    ASSERT_TRUE(Eventually([&] { return folder.WaitingProducers() == 1; }));
    EXPECT_FALSE(returned.load());
    m_gate.Open();
    producer.join();
    folder.WaitIdle();
    // Indexes 0, 1 and 3 are the files queued under both limits; 3_q is checked separately below.
    for (int i : {0, 1, 3})
        EXPECT_EQ(folder.ReadDatagram(std::to_string(i + 1) + "_q"), bytes[static_cast<std::size_t>(i)]) << i;
    if (GetParam().files > 1) {
        EXPECT_EQ(folder.ReadDatagram("3_q"), bytes[2]);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, PacketStoreQueueLimitTest,
                         ::testing::Values(QueueLimit{"files", 2, 16u << 20}, QueueLimit{"bytes", 1, 1000}),
                         [](const ::testing::TestParamInfo<QueueLimit>& limit) { return std::string(limit.param.what); });

TEST_F(PacketStoreQueueTest, ClearCancelsQueuedWritesAndFinishesTheOneUnderWay)
{
    PacketStore& folder = Gated();
    auto failed = std::make_shared<std::atomic<std::uint64_t>>(0);
    const std::string bytes = Bytes(100, 4);
    for (const char* name : {"1_c", "2_c", "3_c"})
        ASSERT_TRUE(folder.QueueDatagram(name, DescribeBytes(bytes), failed));
    m_gate.WaitEntered(1);
    std::atomic<bool> cleared{false};
    // The clear needs its own thread because it blocks until 1_c is written, and this thread must
    // open the gate for that.
    std::thread clearer([&] {
        folder.ClearTempFolder();
        cleared = true;
    });
    ASSERT_TRUE(Eventually([&] { return folder.PendingWrites() == 1; }));  // 2_c and 3_c cancelled
    EXPECT_FALSE(cleared.load());  // waits for 1_c
    // A cancelled file reads as absent while the clear is still running, not just after it
    // returns.
    EXPECT_EQ(folder.ReadDatagram("3_c"), std::nullopt);
    m_gate.Open();
    clearer.join();
    folder.WaitIdle();
    EXPECT_TRUE(FileNames(folder.GetTempFolder()).empty());
    // Cancelled writes must not be counted as failed ones.
    EXPECT_EQ(failed->load(), 0u);
}

TEST(PacketStoreQueue, ClearDuringAFloodLeavesOnlyFilesOfRowsAfterIt)
{
    TempDir dir;
    PacketStore folder(dir.Path().string());
    RowStore store;
    constexpr int kRows = 6000;
    std::atomic<int> lastQueued{0};
    const std::string bytes = Bytes(64, 5);
    std::thread flood([&] {
        for (int seq = 1; seq <= kRows; ++seq) {
            RowTexts row;
            row.time = "t" + std::to_string(seq);  // tells rows apart across the renumbering
            // The file is queued inside the append callback, so the row's number and its file
            // belong to the same side of a clear.
            store.AppendRow(row, false, [&](std::uint64_t number) {
                folder.QueueDatagram(PacketStore::FileName(std::to_string(number), row.time), DescribeBytes(bytes));
                lastQueued = seq;
            });
        }
    });
    ASSERT_TRUE(Eventually([&] { return lastQueued.load() >= kRows / 3; }));
    int boundary = 0;
    // The boundary is read inside the clear's callback. The counts below hold only if no append
    // callback runs between the folder's clear and that read.
    store.Clear([&] {
        folder.ClearTempFolder();
        boundary = lastQueued.load();
    });
    flood.join();
    folder.WaitIdle();

    const std::vector<std::string> names = FileNames(folder.GetTempFolder());
    // With a boundary of 2500, 3500 files remain and row 2501 carries number 1. If the flood ended
    // before the clear, the boundary is 6000 and an empty folder is right.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kRows - boundary));
    for (const std::string& name : names) {
        const std::size_t mark = name.find("_t");
        ASSERT_NE(mark, std::string::npos) << name;
        const int seq = std::stoi(name.substr(mark + 2));
        EXPECT_GT(seq, boundary) << name;
        EXPECT_EQ(std::stoi(name.substr(0, mark)), seq - boundary) << name;  // numbered from 1 after the clear
    }
    EXPECT_EQ(store.Size(), static_cast<std::size_t>(kRows - boundary));
}

}  // namespace

namespace {

// A store whose held files are written only by WaitIdle, by a full hold or at destruction: the
// quiet time is far longer than any test.
struct HeldStore {
    explicit HeldStore(const std::string& base)
    {
        TempWriterOptions options;
        options.quiet = std::chrono::hours(1);
        options.beforeWrite = [this](const std::string&) { ++writes; };
        folder = std::make_unique<PacketStore>(base, options);
    }
    // Declared before the folder so that it outlives it: destroying the store writes the held
    // files, and each write increments this counter. Direct StoreDatagram calls are not counted.
    std::atomic<int> writes{0};
    std::unique_ptr<PacketStore> folder;
};

TEST(PacketStoreHold, HeldFilesAreReadFromMemoryAndWrittenOnlyWhenReleased)
{
    TempDir dir;
    HeldStore store(dir.Path().string());
    PacketStore& folder = *store.folder;
    const std::string old = Bytes(100, 6), a = Bytes(300, 7), b = Bytes(200, 8);
    ASSERT_TRUE(folder.StoreDatagram("1_old", DescribeBytes(old)));
    // The last argument is the hold's limit in bytes. 300 + 200 = 500 stays below 1000, so neither
    // file is pushed out to the writer.
    ASSERT_TRUE(folder.QueueDatagram("2_a", DescribeBytes(a), {}, 1000));
    ASSERT_TRUE(folder.QueueDatagram("3_b", DescribeBytes(b), {}, 1000));
    EXPECT_EQ(folder.ReadDatagram("2_a"), a);  // at once, from memory
    EXPECT_EQ(folder.ReadDatagram("3_b"), b);

    // A purge that deletes a file on disk leaves the held files held.
    folder.QueuePurge(50);
    // The purged file reads as absent at once, while its removal from disk happens in the
    // background and has to be waited for.
    EXPECT_EQ(folder.ReadDatagram("1_old"), std::nullopt);
    ASSERT_TRUE(Eventually([&] { return FileNames(folder.GetTempFolder()).empty(); }));
    EXPECT_EQ(store.writes.load(), 0);
    EXPECT_EQ(folder.PendingWrites(), 2u);

    // The next purge drops 2_a without writing it; WaitIdle writes the rest.
    folder.QueuePurge(1);
    // One byte is asked for, and 2_a, now the oldest file, covers it with its 300; 3_b is the
    // newest and stays.
    EXPECT_EQ(folder.ReadDatagram("2_a"), std::nullopt);
    folder.WaitIdle();
    EXPECT_EQ(FileNames(folder.GetTempFolder()), std::vector<std::string>{"3_b"});
    EXPECT_EQ(store.writes.load(), 1);
    EXPECT_EQ(folder.ReadDatagram("3_b"), b);
}

TEST(PacketStoreHold, HeldFilesKeepTheirOwnBytesWhileRoomOfPurgedOnesIsReused)
{
    // Mixed sizes, as on a network, each purge dropping the held files but the newest: every file
    // still held must keep its own bytes when the next take the purged files' room.
    TempDir dir;
    HeldStore store(dir.Path().string());
    PacketStore& folder = *store.folder;
    std::vector<std::string> sent;
    std::string buffer;
    std::size_t purged = 0;  // files before this one were purged
    for (int row = 1; row <= 650; ++row) {
        // Every seventh row has 1400 bytes, the others 20 to 69. A hundred rows stay under 30,000
        // bytes, far below the limit, so the hold never overflows into a write.
        sent.push_back(Bytes(static_cast<std::size_t>(row % 7 == 0 ? 1400 : 20 + row % 50), row));
        // The same buffer is refilled for each row, so a held file that still depended on it would
        // show a later row's bytes.
        buffer.assign(sent.back());
        ASSERT_TRUE(folder.QueueBytes(std::to_string(row) + "_t", buffer, {}, 1'000'000));
        if (row % 100 == 0) {
            folder.QueuePurge(1'000'000);  // all but the newest
            // An index, not a row number: after row 100 it is 99, which is the position of row
            // 100, the one file kept.
            purged = static_cast<std::size_t>(row) - 1;
        }
        for (std::size_t i = purged; i < sent.size(); ++i)
            ASSERT_EQ(folder.ReadDatagram(std::to_string(i + 1) + "_t"), sent[i]) << "row " << row << ", file " << i + 1;
    }
    EXPECT_EQ(folder.ReadDatagram("1_t"), std::nullopt);
    folder.WaitIdle();
    EXPECT_EQ(store.writes.load(), 51);  // rows 600 to 650: none of the purged files was written
    EXPECT_EQ(FileNames(folder.GetTempFolder()).size(), 51u);
}

TEST(PacketStoreHold, BeyondTheHoldTheOldestAreWrittenAndDestructionWritesTheRest)
{
    TempDir dir;
    std::string path;
    {
        HeldStore store(dir.Path().string());
        PacketStore& folder = *store.folder;
        path = folder.GetTempFolder();
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(folder.QueueDatagram(std::to_string(i) + "_h", DescribeBytes(Bytes(400, i)), {}, 1000));
        // 2,000 bytes against a hold of 1,000: the three oldest went to the writers.
        ASSERT_TRUE(Eventually([&] { return store.writes.load() == 3 && folder.PendingWrites() == 2; }));
        // Keeping 3_h as well would make 1,200 bytes; 4_h and 5_h make 800 and fit. They reach the
        // disk when the scope ends, as the quiet time is an hour.
        EXPECT_EQ(FileNames(path), (std::vector<std::string>{"1_h", "2_h", "3_h"}));
    }
    EXPECT_EQ(FileNames(path), (std::vector<std::string>{"1_h", "2_h", "3_h", "4_h", "5_h"}));
    EXPECT_EQ(ReadFileBytes(std::filesystem::path(path) / "5_h"), Bytes(400, 5));
}

}  // namespace
