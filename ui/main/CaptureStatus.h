// The texts of the main window's status bar: capture state, row count, dropped and skipped datagrams.
#pragma once

#include <cstdint>
#include <string>

struct CaptureStatus {
    bool capturing = false;     // the user asked for capturing (Start)
    bool retrying = false;      // a failed start is being retried
    bool ended = false;         // the receive thread ended on its own (end of a replay, a failure)
    bool endFailed = false;
    std::string endMessage;
    std::string lastError;      // why the last start failed
    std::string boundAddress;   // the address of the chosen interface, when known
    std::string replayFile;     // non-empty: datagrams come from this file
};

// "Capturing on 10.0.0.2", "Replaying FILE", "Replay ended", "Stopped" or why starting fails.
std::string CaptureStateText(const CaptureStatus& status);
// "1 row", "N rows".
std::string RowCountText(std::uint64_t rows);
// "D dropped".
std::string DroppedText(std::uint64_t dropped);
// "S skipped".
std::string SkippedText(std::uint64_t skipped);
// Warnings: writes that failed, a process with rights, and what the run told its user once (why
// plug-ins do not run in the plug-in runner); empty when none.
std::string WarningText(std::uint64_t failedWrites, bool elevatedRights, const std::string& messages = {});
