// The program with the window's load probe: halvern-bench runs like halvern and, with
// HALVERN_BENCH_REPORT=FILE and --replay, writes the load report to FILE once the replay is listed;
// with HALVERN_BENCH_LIVE_SECONDS=S as well, a live run writes it S seconds after the window starts.
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/probe/BenchProbe.h"
#include "app/ProgramMain.h"

int main(int argc, char** argv)
{
    WindowWatchFactory watch;
    if (const char* report = std::getenv("HALVERN_BENCH_REPORT"); report != nullptr && *report != '\0') {
        const std::string path = report;
        const char* live = std::getenv("HALVERN_BENCH_LIVE_SECONDS");
        const int liveSeconds = live != nullptr ? std::atoi(live) : 0;
        watch = [path, liveSeconds] { return std::make_unique<BenchProbe>(path, liveSeconds); };
    }
    return ProgramMain(argc, argv, watch);
}
