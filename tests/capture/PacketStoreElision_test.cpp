// Tests of purge elision: a purge drops the held and queued writes it deletes, and the idle folder is what a store writing at once would hold.
#include "capture/PacketStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/DescribeBytes.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
    return bytes;
}

// Every file in the folder with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& file : Contents(folder))
        names.push_back(file.first);
    return names;
}

// Lets a given number of writes through and holds the writer at the next one.
class WriteGate {
public:
    void Pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_passed < m_allowed; });
        ++m_passed;
    }
    // Lets count more writes through from now on; returns how many will then have passed.
    std::size_t Allow(std::size_t count)
    {
        std::lock_guard lock(m_mutex);
        m_allowed = m_passed + count;
        m_changed.notify_all();
        return m_allowed;
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        m_allowed = std::numeric_limits<std::size_t>::max();
        m_changed.notify_all();
    }
    void WaitEntered(std::size_t count)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered >= count; });
    }
    // The writer waits here after at least count writes went through.
    bool HeldAfter(std::size_t count)
    {
        std::lock_guard lock(m_mutex);
        return m_passed >= count && m_entered > m_passed;
    }
    std::size_t Passed()
    {
        std::lock_guard lock(m_mutex);
        return m_passed;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_allowed = 0;
    std::size_t m_entered = 0;
    std::size_t m_passed = 0;
};

class PacketStoreElisionTest : public ::testing::Test {
protected:
    PacketStoreElisionTest()
    {
        TempWriterOptions options;
        options.writers = 1;  // one writer: files are written in queue order
        options.beforeWrite = [this](const std::string&) { m_gate.Pass(); };
        m_folder = std::make_unique<PacketStore>(m_dir.Path().string(), options);
    }
    ~PacketStoreElisionTest() override
    {
        m_gate.Open();
        m_folder.reset();
    }

    void Queue(const std::string& name, std::size_t size)
    {
        m_bytes[name] = Bytes(size, static_cast<std::uint32_t>(m_bytes.size()));
        ASSERT_TRUE(m_folder->QueueDatagram(name, DescribeBytes(m_bytes[name]), m_failed));
    }
    void Store(const std::string& name, std::size_t size)
    {
        m_bytes[name] = Bytes(size, static_cast<std::uint32_t>(m_bytes.size()));
        ASSERT_TRUE(m_folder->StoreDatagram(name, DescribeBytes(m_bytes[name])));
    }
    // Reads on another thread, so a read that waited for a write that never comes fails the test.
    std::optional<std::string> ReadWithoutWriting(const std::string& name)
    {
        std::atomic<bool> done{false};
        std::optional<std::string> result;
        std::thread reader([&] {
            result = m_folder->ReadDatagram(name);
            done = true;
        });
        const bool returned = Eventually([&] { return done.load(); }) && m_gate.Passed() == 0;
        if (!returned)
            m_gate.Open();
        reader.join();
        EXPECT_TRUE(returned) << name << " waited for a write";
        return result;
    }
    void Finish()
    {
        m_gate.Open();
        m_folder->WaitIdle();
    }

    TempDir m_dir;
    WriteGate m_gate;
    std::unique_ptr<PacketStore> m_folder;
    std::map<std::string, std::string> m_bytes;
    std::shared_ptr<std::atomic<std::uint64_t>> m_failed = std::make_shared<std::atomic<std::uint64_t>>(0);
};

TEST_F(PacketStoreElisionTest, PurgeCancelsOnlyTheOldestQueuedWritesItNeeds)
{
    Queue("1_a", 50);  // under way, held at the gate
    m_gate.WaitEntered(1);
    for (const char* name : {"2_b", "3_c", "4_d", "5_e"})
        Queue(name, 100);
    // At once this purge would delete 1_a (50), 2_b (150) and 3_c (250 >= 250).
    m_folder->QueuePurge(250);
    EXPECT_EQ(m_folder->PendingWrites(), 3u);  // 1_a, 4_d, 5_e
    Queue("6_f", 100);                         // queued after the purge: untouched by it
    EXPECT_EQ(ReadWithoutWriting("2_b"), std::nullopt);
    EXPECT_EQ(ReadWithoutWriting("3_c"), std::nullopt);

    Finish();
    EXPECT_EQ(Names(m_folder->GetTempFolder()), (std::vector<std::string>{"4_d", "5_e", "6_f"}));
    EXPECT_EQ(m_gate.Passed(), 4u);  // 2_b and 3_c never written
    EXPECT_EQ(m_folder->ReadDatagram("6_f"), m_bytes["6_f"]);
    EXPECT_EQ(m_failed->load(), 0u);
}

TEST_F(PacketStoreElisionTest, NewestFileIsNeverCancelled)
{
    Queue("1_a", 100);
    m_gate.WaitEntered(1);
    Queue("2_b", 100);
    Queue("3_c", 100);  // the newest row's
    m_folder->QueuePurge(1'000'000);
    EXPECT_EQ(m_folder->PendingWrites(), 2u);  // 1_a under way, 3_c kept
    EXPECT_EQ(ReadWithoutWriting("2_b"), std::nullopt);

    Finish();
    EXPECT_EQ(Names(m_folder->GetTempFolder()), std::vector<std::string>{"3_c"});
    EXPECT_EQ(m_folder->ReadDatagram("3_c"), m_bytes["3_c"]);
    EXPECT_EQ(m_failed->load(), 0u);
}

TEST_F(PacketStoreElisionTest, CancelledBytesBeyondTheShortfallStillLetTheOlderFilesGo)
{
    for (const char* name : {"1_a", "2_b", "3_c"})
        Store(name, 10);
    Queue("4_d", 10);  // under way
    m_gate.WaitEntered(1);
    Queue("5_e", 60);
    Queue("6_f", 10);
    // At once: 1_a..4_d free 40, 5_e brings 100 >= 50; only 6_f stays.
    m_folder->QueuePurge(50);
    EXPECT_EQ(m_folder->PendingWrites(), 2u);

    Finish();
    EXPECT_EQ(Names(m_folder->GetTempFolder()), std::vector<std::string>{"6_f"});
    EXPECT_EQ(m_gate.Passed(), 2u);
}

TEST_F(PacketStoreElisionTest, PurgeBehindAnOutstandingPurgeCancelsWhatItWouldDelete)
{
    Store("1_a", 60);
    Queue("2_b", 10);
    m_gate.WaitEntered(1);
    m_folder->QueuePurge(50);  // 1_a alone covers it: cancels nothing, deletes 1_a when its turn comes
    Queue("3_c", 30);
    Queue("4_d", 30);
    Queue("5_e", 10);
    // The first purge's deletion has not run yet; this one still knows 1_a is gone and takes
    // 2_b (under way: deleted once written) and 3_c (never written).
    m_folder->QueuePurge(40);
    EXPECT_EQ(m_folder->PendingWrites(), 3u);  // 2_b, 4_d, 5_e
    EXPECT_EQ(ReadWithoutWriting("2_b"), std::nullopt);
    EXPECT_EQ(ReadWithoutWriting("4_d"), m_bytes["4_d"]);

    Finish();
    EXPECT_EQ(Names(m_folder->GetTempFolder()), (std::vector<std::string>{"4_d", "5_e"}));

    m_gate.Allow(0);  // hold the writer again
    Queue("6_f", 10);
    m_gate.WaitEntered(4);  // 2_b, 4_d, 5_e, then 6_f
    Queue("7_g", 10);
    Queue("8_h", 10);
    m_folder->QueuePurge(55);  // 4_d, 5_e and 6_f free 50, then 7_g
    EXPECT_EQ(m_folder->PendingWrites(), 2u);  // 6_f and 8_h
    Finish();
    EXPECT_EQ(Names(m_folder->GetTempFolder()), std::vector<std::string>{"8_h"});
    EXPECT_EQ(m_gate.Passed(), 5u);
}

TEST_F(PacketStoreElisionTest, ClearForgetsTheFilesItDeleted)
{
    Queue("1_a", 100);
    m_gate.WaitEntered(1);
    Queue("2_b", 100);
    std::thread clearer([&] { m_folder->ClearTempFolder(); });
    ASSERT_TRUE(Eventually([&] { return m_folder->PendingWrites() == 1; }));  // 2_b cancelled by the clear
    m_gate.Allow(1);
    clearer.join();
    EXPECT_TRUE(Names(m_folder->GetTempFolder()).empty());

    // Only 1_x (100) is on disk now, so 2_y is cancelled as well; 1_a must not count any more.
    Queue("1_x", 100);
    m_gate.WaitEntered(2);
    Queue("2_y", 100);
    Queue("3_z", 100);
    m_folder->QueuePurge(150);
    EXPECT_EQ(m_folder->PendingWrites(), 2u);  // 1_x and 3_z
    Finish();
    EXPECT_EQ(Names(m_folder->GetTempFolder()), std::vector<std::string>{"3_z"});
    EXPECT_EQ(m_failed->load(), 0u);
}

// Runs a seeded random series of writes and purges through the held single writer, and the same
// series through a folder that writes each file and runs each purge at once.
TEST(PacketStoreElisionDifferential, EndsWithTheFilesOfAStoreThatWritesAtOnce)
{
    std::size_t cancelledAll = 0;
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };

        TempDir heldDir, atOnceDir;
        WriteGate gate;
        TempWriterOptions options;
        options.writers = 1;
        options.beforeWrite = [&](const std::string&) { gate.Pass(); };
        auto failed = std::make_shared<std::atomic<std::uint64_t>>(0);
        std::size_t queued = 0;
        {
            PacketStore held(heldDir.Path().string(), options);
            PacketStore atOnce(atOnceDir.Path().string());
            for (int step = 0, row = 1; step < 300; ++step) {
                const std::uint32_t what = below(10);
                if (what < 6) {
                    const std::string name = std::to_string(row++) + "_t" + std::to_string(seed);
                    const std::string bytes = Bytes(1 + below(1500), static_cast<std::uint32_t>(row));
                    ASSERT_TRUE(held.QueueDatagram(name, DescribeBytes(bytes), failed));
                    ASSERT_TRUE(atOnce.QueueDatagram(name, DescribeBytes(bytes)));
                    atOnce.WaitIdle();  // written before anything else happens
                    ++queued;
                } else if (what < 8) {
                    const std::uint64_t bytes = below(8000);
                    held.QueuePurge(bytes);
                    atOnce.PurgeTempFolder(bytes);
                } else {
                    // A few writes go through; the writer stops at the next one or runs out.
                    const std::size_t target = gate.Allow(1 + below(5));
                    ASSERT_TRUE(Eventually([&] { return gate.HeldAfter(target) || held.PendingWrites() == 0; }));
                }
            }
            gate.Open();
            held.WaitIdle();
            const auto heldFiles = Contents(held.GetTempFolder());
            const auto atOnceFiles = Contents(atOnce.GetTempFolder());
            EXPECT_EQ(Names(held.GetTempFolder()), Names(atOnce.GetTempFolder()));
            EXPECT_TRUE(heldFiles == atOnceFiles) << "same names, other bytes";
            EXPECT_EQ(failed->load(), 0u);
        }
        cancelledAll += queued - gate.Passed();
    }
    EXPECT_GT(cancelledAll, 0u);  // the series did cancel writes
}

}  // namespace

namespace {

// The same kind of series through a store that holds new files in memory up to a cap and writes
// them with two writers once it has been quiet; the reference writes each file and runs each
// purge at once. Whenever the store is idle its folder must equal the reference's, every read
// must give what the reference holds, and no file may be written that a purge already asked for
// deletes.
TEST(PacketStoreHoldDifferential, IdleFolderEqualsTheStoreThatWritesAtOnce)
{
    std::size_t writtenAll = 0, heldReads = 0, idleChecks = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto below = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };

        TempDir heldDir, atOnceDir;
        std::mutex mutex;
        std::map<std::string, std::size_t> writtenAfter;  // name -> purges queued when a writer took it
        std::atomic<std::size_t> purges{0};
        TempWriterOptions options;
        options.writers = 2;
        options.quiet = std::chrono::milliseconds(5);
        // Called under the queue's lock as a writer takes the file: a purge counted by then had been
        // queued whole before the take, so it had to cancel the file if it deletes it.
        options.onTaken = [&](const std::string& name) {
            std::lock_guard lock(mutex);
            writtenAfter[name] = purges.load();
        };
        std::map<std::string, std::size_t> deletedBy;  // name -> the reference purge that deleted it
        auto failed = std::make_shared<std::atomic<std::uint64_t>>(0);
        {
            PacketStore held(heldDir.Path().string(), options);
            PacketStore atOnce(atOnceDir.Path().string());
            const std::uint64_t cap = 2000 + below(6000);
            std::vector<std::string> names;
            auto expectSame = [&] {
                // Held files are written after the quiet time and deletions follow: nobody asks.
                const auto expected = Contents(atOnce.GetTempFolder());
                EXPECT_TRUE(Eventually([&] {
                    return held.PendingWrites() == 0 && Contents(held.GetTempFolder()) == expected;
                })) << "the idle folder differs from the reference";
                ++idleChecks;
            };
            for (int step = 0, row = 1; step < 400; ++step) {
                const std::uint32_t what = below(20);
                if (what < 14) {
                    const std::string name = std::to_string(row++) + "_h" + std::to_string(seed);
                    const std::string bytes = Bytes(1 + below(1500), static_cast<std::uint32_t>(row));
                    ASSERT_TRUE(held.QueueDatagram(name, DescribeBytes(bytes), failed, cap));
                    ASSERT_TRUE(atOnce.QueueDatagram(name, DescribeBytes(bytes)));
                    atOnce.WaitIdle();
                    names.push_back(name);
                } else if (what < 17) {
                    const std::uint64_t bytes = cap + below(3000);
                    const auto before = Contents(atOnce.GetTempFolder());
                    held.QueuePurge(bytes);
                    ++purges;  // counted once queued: a file taken after this was taken after the purge
                    atOnce.PurgeTempFolder(bytes);
                    const auto after = Contents(atOnce.GetTempFolder());
                    for (const auto& file : before)
                        if (after.count(file.first) == 0)
                            deletedBy[file.first] = purges.load();
                } else if (what < 19 && !names.empty()) {
                    // Opening a row: held, queued or written, it shows what the reference holds.
                    const std::string& name = names[below(static_cast<std::uint32_t>(names.size()))];
                    heldReads += held.PendingWrites() > 0 ? 1 : 0;
                    EXPECT_EQ(held.ReadDatagram(name), atOnce.ReadDatagram(name)) << name;
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10 + below(10)));
                    expectSame();
                }
            }
            expectSame();
            EXPECT_EQ(failed->load(), 0u);
        }
        std::lock_guard lock(mutex);
        for (const auto& [name, purgesBefore] : writtenAfter) {
            auto it = deletedBy.find(name);
            if (it != deletedBy.end()) {
                EXPECT_GT(it->second, purgesBefore) << name << " was written after the purge that deletes it";
            }
        }
        writtenAll += writtenAfter.size();
    }
    EXPECT_GT(writtenAll, 0u);
    EXPECT_GT(heldReads, 0u);
    EXPECT_GT(idleChecks, 12u);
}

}  // namespace
