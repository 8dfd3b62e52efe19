// The figures of one window run under load and the text written to the benchmark report file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct BenchReport {
    std::uint64_t rows = 0;         // rows in the list when the replay's end was published
    double seconds = 0.0;           // from the start of the window run to that moment
    double firstRowSeconds = 0.0;   // from the start to the first published row
    std::size_t latencySamples = 0; // ticks of the event-loop probe
    double latencyP50 = 0.0;        // probe lateness percentiles, milliseconds
    double latencyP99 = 0.0;
    double latencyMax = 0.0;
    std::uint64_t storeBytes = 0;                // heap the row store holds
    std::optional<std::uint64_t> residentBefore; // VmRSS when the event loop started
    std::optional<std::uint64_t> residentAfter;  // VmRSS at the end
    std::optional<std::uint64_t> dropped;        // a live run's "N dropped" from the status bar
    bool failed = false;     // the replay ended with an error
    std::string message;     // its reason
};

// "key: value" lines; "rows" and "seconds" come first and are always present.
std::string BenchReportText(const BenchReport& report);
