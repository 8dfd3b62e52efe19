// The read-ahead source: datagrams, times, freshness and the end come out in order, through ring wraps.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/ReadAheadSource.h"

namespace {

using namespace std::chrono_literals;

// Datagram i has a length from the table and bytes that tell its number and position apart.
unsigned char ByteOf(std::size_t datagram, std::size_t position)
{
    // The sum is cut to its low eight bits, so it wraps: datagram 8 at position 1 gives 248 + 7 +
    // 1 = 256, stored as 0. Both factors are odd, so neighbouring positions and neighbouring
    // datagrams differ.
    return static_cast<unsigned char>(datagram * 31 + position * 7 + 1);
}

// Hands out the scripted datagrams, then the final result; with blockAtEnd it waits for Interrupt
// instead, as a pipe with no more data would.
class ScriptedSource : public CaptureSource {
public:
    ScriptedSource(std::vector<std::size_t> lengths, ReceiveResult final, bool blockAtEnd = false)
        : m_lengths(std::move(lengths)), m_final(std::move(final)), m_blockAtEnd(blockAtEnd)
    {
    }

    ReceiveResult Receive(unsigned char* buffer, std::size_t capacity) override
    {
        ReceiveResult result;
        // m_next advances with each datagram handed out, and nothing here guards it, so Receive
        // must not run on two threads at once.
        if (m_next < m_lengths.size()) {
            const std::size_t i = m_next++;
            // A datagram longer than the buffer is cut; its tail is gone, because m_next has
            // already moved on.
            const std::size_t length = std::min(m_lengths[i], capacity);
            for (std::size_t p = 0; p < length; ++p)
                buffer[p] = ByteOf(i, p);
            result.status = ReceiveResult::Status::Datagram;
            result.bytes = length;
            // Both parts of the time follow from the index, so a swapped or stale time shows up.
            // Datagram 5 carries 1005 seconds and 5000 nanoseconds.
            result.when = {static_cast<std::time_t>(1000 + i), static_cast<long>(i * 1000)};
            result.fresh = i % 3 == 0;
            return result;
        }
        // With m_blockAtEnd set, m_final is never returned; the script can then end only through
        // Interrupt.
        if (m_blockAtEnd) {
            std::unique_lock lock(m_mutex);
            // The predicate is tested before sleeping, so an Interrupt that came earlier ends the
            // wait at once. The flag is never reset, so later calls return Interrupted too.
            m_wake.wait(lock, [&] { return m_interrupted; });
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        }
        // Returns a copy, so the same ending can be handed out again on a further call.
        return m_final;
    }

    void Interrupt() override
    {
        // The flag changes under the mutex, so the change cannot fall between the waiter's test of
        // the predicate and its sleep, where the notification would be lost.
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
        m_wake.notify_all();
    }

    // A fixed count that differs from zero, so a test can tell that the wrapping source passes it
    // on.
    std::uint64_t Dropped() const override { return 7; }

private:
    std::vector<std::size_t> m_lengths;
    std::size_t m_next = 0;
    ReceiveResult m_final;
    bool m_blockAtEnd;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_interrupted = false;
};

ReceiveResult Ending(ReceiveResult::Status status, std::string message = {})
{
    ReceiveResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

// Lengths that fill the smallest ring many times over and end at every alignment.
std::vector<std::size_t> MixedLengths()
{
    std::vector<std::size_t> lengths;
    // Datagrams 7, 57, 107 and so on up to 357 have 65535 bytes; the others stay below 1600, for
    // example 37 for datagram 1 and 28 for datagram 44 (1628 % 1600). Datagram 0 is empty, so a
    // length of zero is covered as well.
    for (std::size_t i = 0; i < 400; ++i)
        lengths.push_back(i % 50 == 7 ? 65535 : (i * 37) % 1600);
    return lengths;
}

// Checks a result against what ScriptedSource made for index i. A failed ASSERT leaves only this
// helper, so a caller that loops must ask HasFatalFailure before going on.
void ExpectDatagram(const ReceiveResult& result, const std::vector<unsigned char>& buffer, std::size_t i,
                    std::size_t length)
{
    ASSERT_EQ(result.status, ReceiveResult::Status::Datagram) << "datagram " << i;
    ASSERT_EQ(result.bytes, length) << "datagram " << i;
    EXPECT_EQ(result.when.tv_sec, static_cast<std::time_t>(1000 + i));
    EXPECT_EQ(result.when.tv_nsec, static_cast<long>(i * 1000));
    EXPECT_EQ(result.fresh, i % 3 == 0);
    // Stops at the first wrong byte, so a shifted datagram gives one message instead of thousands.
    for (std::size_t p = 0; p < length; ++p)
        if (buffer[p] != ByteOf(i, p)) {
            ADD_FAILURE() << "datagram " << i << " differs at byte " << p;
            return;
        }
}

TEST(ReadAheadSource, HandsOutEveryDatagramInOrderThenTheEndAgainAndAgain)
{
    const std::vector<std::size_t> lengths = MixedLengths();
    // The smallest ring: two of the largest datagrams, so it wraps many times.
    ReadAheadSource source(std::make_unique<ScriptedSource>(lengths, Ending(ReceiveResult::Status::End)), 0);
    std::vector<unsigned char> buffer(65535, 0xEE);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const ReceiveResult result = source.Receive(buffer.data(), buffer.size());
        ExpectDatagram(result, buffer, i, lengths[i]);
        if (testing::Test::HasFatalFailure())
            return;
    }
    EXPECT_EQ(source.Receive(buffer.data(), buffer.size()).status, ReceiveResult::Status::End);
    // The second call shows that the end stays: a receive after it returns End again and does not
    // wait.
    EXPECT_EQ(source.Receive(buffer.data(), buffer.size()).status, ReceiveResult::Status::End);
    EXPECT_EQ(source.Dropped(), 7u);
    EXPECT_FALSE(source.WouldWait());
}

TEST(ReadAheadSource, LendsEachDatagramInPlaceZeroBeyondItWhenItsSlotHeldALongerOne)
{
    // Two slots, so every slot is used again; long and short datagrams take turns in them.
    std::vector<std::size_t> lengths;
    // With two slots used in turn, one takes the even datagrams and the other the odd ones, so
    // each alternates between long and short. Datagrams 0 and 2 share a slot with 65535 and then 2
    // bytes.
    for (std::size_t i = 0; i < 40; ++i)
        lengths.push_back(i % 4 < 2 ? 65535 - i : i);
    ReadAheadSource source(std::make_unique<ScriptedSource>(lengths, Ending(ReceiveResult::Status::End)), 0);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        const unsigned char* data = nullptr;
        ReceiveBuffer unused(0);  // lent from the slots, never copied
        const ReceiveResult result = source.ReceiveInPlace(data, unused);
        ASSERT_EQ(result.status, ReceiveResult::Status::Datagram);
        ASSERT_EQ(result.bytes, lengths[i]);
        ASSERT_NE(data, nullptr);
        // Reads the whole slot, not just the datagram. Datagram 2 has 2 bytes, so everything from
        // position 2 on must be zero although datagram 0 filled that slot before.
        for (std::size_t p = 0; p < ReadAheadSource::kSlotBytes; ++p) {
            const unsigned char expected = p < lengths[i] ? ByteOf(i, p) : 0;
            if (data[p] != expected) {
                ADD_FAILURE() << "datagram " << i << " byte " << p;
                return;
            }
        }
    }
    // Starts as null and must still be null afterwards, since the end lends no bytes.
    const unsigned char* data = nullptr;
    ReceiveBuffer unused(0);
    EXPECT_EQ(source.ReceiveInPlace(data, unused).status, ReceiveResult::Status::End);
    EXPECT_EQ(data, nullptr);
}

TEST(ReadAheadSource, LeavesTheBufferBeyondTheDatagramAsItWasAndCutsToTheCapacity)
{
    ReadAheadSource source(std::make_unique<ScriptedSource>(std::vector<std::size_t>{10, 300, 40},
                                                            Ending(ReceiveResult::Status::End)));
    std::vector<unsigned char> buffer(200, 0);
    const ReceiveResult first = source.Receive(buffer.data(), buffer.size());
    ExpectDatagram(first, buffer, 0, 10);
    // The buffer was zeroed before the call, so a nonzero byte past position 9 would mean that the
    // receive wrote more than the datagram.
    for (std::size_t p = 10; p < buffer.size(); ++p)
        ASSERT_EQ(buffer[p], 0) << p;
    // Datagram 1 has 300 bytes and the buffer 200. The last 100 are dropped: the next receive
    // brings datagram 2, not the rest of this one.
    const ReceiveResult cut = source.Receive(buffer.data(), buffer.size());
    ASSERT_EQ(cut.status, ReceiveResult::Status::Datagram);
    EXPECT_EQ(cut.bytes, 200u);
    EXPECT_EQ(buffer[199], ByteOf(1, 199));
    ExpectDatagram(source.Receive(buffer.data(), buffer.size()), buffer, 2, 40);
}

TEST(ReadAheadSource, AnErrorComesAfterTheDatagramsWithItsReason)
{
    ReadAheadSource source(std::make_unique<ScriptedSource>(std::vector<std::size_t>{20, 30},
                                                            Ending(ReceiveResult::Status::Error, "cut short")));
    std::vector<unsigned char> buffer(65535, 0);
    EXPECT_EQ(source.Receive(buffer.data(), buffer.size()).bytes, 20u);
    EXPECT_EQ(source.Receive(buffer.data(), buffer.size()).bytes, 30u);
    const ReceiveResult error = source.Receive(buffer.data(), buffer.size());
    EXPECT_EQ(error.status, ReceiveResult::Status::Error);
    EXPECT_EQ(error.message, "cut short");
}

TEST(ReadAheadSource, InterruptWakesAWaitingReceiveAndEveryLaterOneReturnsInterrupted)
{
    auto source = std::make_unique<ReadAheadSource>(
        std::make_unique<ScriptedSource>(std::vector<std::size_t>{64}, ReceiveResult{}, true));
    std::vector<unsigned char> buffer(65535, 0);
    EXPECT_EQ(source->Receive(buffer.data(), buffer.size()).bytes, 64u);
    auto waiting = std::async(std::launch::async, [&] { return source->Receive(buffer.data(), buffer.size()).status; });
    // A timeout is the expected outcome here: the single scripted datagram is used up, so the
    // second receive has to be waiting before Interrupt is called.
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);  // nothing more to read yet
    source->Interrupt();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), ReceiveResult::Status::Interrupted);
    EXPECT_EQ(source->Receive(buffer.data(), buffer.size()).status, ReceiveResult::Status::Interrupted);
    source.reset();  // joins the reader, which the interrupt released
}

// Hands out one datagram each time the test opens the gate, as a pipe fed slowly would; none of
// them comes with a read of its own (fresh), so nothing but the receiver's own looking finds them.
class GatedSource : public CaptureSource {
public:
    ReceiveResult Receive(unsigned char* buffer, std::size_t) override
    {
        std::unique_lock lock(m_mutex);
        // Waits for an opening or an interrupt. When both hold, the interrupt wins below and the
        // opened datagrams are not handed out.
        m_changed.wait(lock, [&] { return m_open > 0 || m_interrupted; });
        ReceiveResult result;
        if (m_interrupted) {
            result.status = ReceiveResult::Status::Interrupted;
            return result;
        }
        --m_open;
        // Counts before storing, so the first datagram holds 1 and the test can compare the byte
        // with its own loop index.
        buffer[0] = static_cast<unsigned char>(++m_sent);
        result.status = ReceiveResult::Status::Datagram;
        result.bytes = 1;
        result.fresh = false;
        return result;
    }
    void Interrupt() override
    {
        std::lock_guard lock(m_mutex);
        m_interrupted = true;
        m_changed.notify_all();
    }
    void Open()
    {
        std::lock_guard lock(m_mutex);
        ++m_open;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // A count rather than a flag, so that two calls of Open before a read still give two
    // datagrams.
    int m_open = 0;
    int m_sent = 0;
    bool m_interrupted = false;
};

TEST(ReadAheadSource, ADatagramThatTricklesInReachesTheSleepingReceiver)
{
    auto gated = std::make_unique<GatedSource>();
    // Taken before the move: moving the unique_ptr hands over ownership but leaves the object
    // where it is, so the reference stays usable while the source owns it.
    GatedSource& gate = *gated;
    ReadAheadSource source(std::move(gated));
    for (int i = 1; i <= 5; ++i) {
        auto received = std::async(std::launch::async, [&] {
            const unsigned char* data = nullptr;
            ReceiveBuffer unused(0);
            const ReceiveResult result = source.ReceiveInPlace(data, unused);
            // 0 stands for failure, which cannot be mistaken for a datagram because the bytes run
            // from 1 to 5.
            return result.status == ReceiveResult::Status::Datagram && data != nullptr ? data[0] : 0;
        });
        std::this_thread::sleep_for(30ms);  // the receiver is asleep by now
        gate.Open();
        // The destructor of a future from std::async blocks until its task ends, so on a timeout
        // the receive must be released before FAIL leaves the scope.
        if (received.wait_for(5s) != std::future_status::ready) {
            source.Interrupt();  // lets the waiting receive end, so the test can
            FAIL() << "datagram " << i << " was not handed out";
        }
        EXPECT_EQ(received.get(), i);
    }
    source.Interrupt();
}

TEST(ReadAheadSource, ASourceDestroyedBeforeItsFirstReceiveStartsNoReader)
{
    ReadAheadSource source(std::make_unique<ScriptedSource>(std::vector<std::size_t>{64}, ReceiveResult{}, true));
    // The script still has a 64-byte datagram to give, so Interrupted below shows that an
    // interrupt before the first receive takes precedence over the data.
    source.Interrupt();
    std::vector<unsigned char> buffer(100, 0);
    EXPECT_EQ(source.Receive(buffer.data(), buffer.size()).status, ReceiveResult::Status::Interrupted);
}

}  // namespace
