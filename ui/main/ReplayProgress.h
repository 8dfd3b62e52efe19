// The status bar's account of a replay under way: how far it has read and how long it may still take.
#pragma once

#include <cstdint>
#include <string>

struct ReplayProgress {
    int percent = -1;  // of the file read, 0..100; -1 for a pipe, whose size is not known
    std::string text;  // "12.0 MB of 48.0 MB, 0:03 elapsed, 0:09 left"; a pipe: "12.0 MB read, 0:03 elapsed"
};

// bytesRead of fileBytes (0: a pipe) after elapsedSeconds. The time left assumes the rate so far
// holds; it is left out until a second has passed and some bytes were read, as it would be a guess.
ReplayProgress ComputeReplayProgress(std::uint64_t bytesRead, std::uint64_t fileBytes, double elapsedSeconds);

// A byte count as the status bar shows it: "512 bytes", "12.3 KB", "4.0 MB", "1.2 GB" (units of 1000).
std::string ByteCountText(std::uint64_t bytes);
// A duration in whole seconds as "0:07", "12:34" or "1:02:03".
std::string DurationText(double seconds);
