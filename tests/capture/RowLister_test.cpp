// Tests of the listing thread: every committed entry listed once, in order, on its own thread, and room reused.
#include "capture/RowLister.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(RowLister, ListsEveryEntryInOrderOnItsOwnThreadBeforeItEnds)
{
    constexpr std::size_t kEntries = RowLister::kBatchRows * RowLister::kBatches * 3 + 17;
    std::vector<std::string> listed;
    std::thread::id listingThread;
    std::atomic<std::size_t> idles{0};
    {
        RowLister lister([&](RowLister::Entry& entry) {
            listingThread = std::this_thread::get_id();
            if (entry.idle) {
                ++idles;
                return;
            }
            if (listed.size() % 1000 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a slow store: the producer waits
            listed.push_back(entry.row.other + (entry.store ? "+" + entry.bytes : ""));
        });
        for (std::size_t i = 0; i < kEntries; ++i) {
            RowLister::Entry& entry = lister.Next();
            entry.idle = false;
            entry.store = i % 3 == 0;
            entry.row.other = std::to_string(i);
            entry.bytes = entry.store ? "b" + std::to_string(i) : "";
            lister.Commit();
            if (i == 100) {
                RowLister::Entry& idle = lister.Next();
                idle.idle = true;
                lister.Commit();
                lister.Drain();
                EXPECT_EQ(listed.size(), 101u);  // Drain returns once everything before it is listed
                EXPECT_EQ(idles.load(), 1u);
            }
        }
    }  // the destructor lists what is still committed
    EXPECT_NE(listingThread, std::this_thread::get_id());
    ASSERT_EQ(listed.size(), kEntries);
    for (std::size_t i = 0; i < kEntries; ++i)
        ASSERT_EQ(listed[i], std::to_string(i) + (i % 3 == 0 ? "+b" + std::to_string(i) : "")) << i;
}

}  // namespace
