// The temporary store destroyed while its writers are busy: every queued file is written and no writer outlives it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/TempDir.h"
#include "capture/PacketStore.h"
#include "tests/support/TestDatagram.h"

TEST(PacketStoreLifetime, DestroyedWithWritesQueuedWritesThemAllAndKeepsNoWriter)
{
    TempDir dir;
    constexpr int kFiles = 3000;
    auto failed = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::string folderPath;
    {
        auto folder = std::make_unique<PacketStore>(dir.Path().string());
        folderPath = folder->GetTempFolder();
        ASSERT_FALSE(folderPath.empty());
        TestDatagram datagram(17, 600);
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(folder->QueueDatagram(std::to_string(i + 1) + "_file", datagram.Buffer(), failed));
        folder.reset();  // the writers are still busy with most of the queue
    }
    EXPECT_EQ(failed.use_count(), 1) << "no writer holds the failure counter any more";
    EXPECT_EQ(failed->load(), 0U);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folderPath)) {
        ++files;
        EXPECT_EQ(entry.file_size(), 600U) << entry.path();
    }
    EXPECT_EQ(files, kFiles) << "nothing that was handed over is lost";
}
