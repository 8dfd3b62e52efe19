// The program with the window's load probe: halvern-bench runs like halvern and, with
// HALVERN_BENCH_REPORT=FILE and --replay, writes the load report to FILE once the replay is listed.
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
        watch = [path] { return std::make_unique<BenchProbe>(path); };
    }
    return ProgramMain(argc, argv, watch);
}
