// Cost per row of the temporary store at its default cap, as the listing thread pays it: name, queue, purge every 5 MB.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/PacketStore.h"

namespace {

// W's mix of sizes: half short datagrams, a quarter near the MTU, the rest between.
std::vector<std::string> Datagrams()
{
    std::vector<std::string> datagrams;
    for (std::size_t i = 0; i < 1024; ++i) {
        const std::size_t size = i % 2 == 0 ? 60 + i % 150 : i % 4 == 1 ? 1300 + i % 200 : 300 + (i * 7) % 900;
        datagrams.emplace_back(size, static_cast<char>(i));
    }
    return datagrams;
}

// Rows stored as the capture stores them with TempFile on and a cap of 5: held while a purge may
// come, a purge of what came since the last whenever 5,000,000 bytes came. Nearly every file is
// purged before it is ever written, so this is the store's bookkeeping alone.
void StoreRows(benchmark::State& state)
{
    std::string base = (std::filesystem::temp_directory_path() / "halvern-store-bench-XXXXXX").string();
    if (::mkdtemp(base.data()) == nullptr)
        std::abort();
    const std::vector<std::string> datagrams = Datagrams();
    constexpr std::uint64_t kCap = 5'000'000;
    {
        PacketStore folder(base);
        std::uint64_t number = 0, counter = 0;
        const std::timespec when{1'700'000'000, 0};
        for (auto _ : state) {
            const std::string& bytes = datagrams[number % datagrams.size()];
            ++number;
            folder.QueueBytes(PacketStore::FileName(number, "12:34:56.789012"), bytes, {}, kCap + 2 * 65536, when);
            counter += bytes.size();
            if (counter >= kCap) {
                folder.QueuePurge(counter);
                counter = 0;
            }
        }
        state.SetItemsProcessed(state.iterations());
        folder.ClearTempFolder();
        folder.RemoveTempFolder();
    }
    std::filesystem::remove_all(base);
}
BENCHMARK(StoreRows)->Iterations(1'000'000)->Repetitions(3)->MeasureProcessCPUTime()->Unit(benchmark::kNanosecond);

}  // namespace
