// Building the status bar's texts.
#include "ui/main/CaptureStatus.h"

#include "platform/Privileges.h"

// Turns a snapshot of capture state and a few counters into short strings for display. The
// functions keep no state and do not call one another; each builds its text from its arguments
// alone. The state text is a chain of early returns, so the order of its tests is their priority:
// stopped, retrying, ended, then running.
std::string CaptureStateText(const CaptureStatus& status)
{
    if (!status.capturing)
        return "Stopped";
    if (status.retrying)
        return status.lastError.empty() ? std::string("Starting...") : status.lastError;
    if (status.ended) {
        if (status.endFailed)
            return status.endMessage.empty() ? std::string("Capture ended") : status.endMessage;
        return status.replayFile.empty() ? std::string("Capture ended") : std::string("Replay ended");
    }
    if (!status.replayFile.empty())
        return "Replaying " + status.replayFile;
    return status.boundAddress.empty() ? std::string("Capturing") : "Capturing on " + status.boundAddress;
}

std::string RowCountText(std::uint64_t rows)
{
    return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

std::string DroppedText(std::uint64_t dropped)
{
    return std::to_string(dropped) + " dropped";
}

std::string SkippedText(std::uint64_t skipped)
{
    return std::to_string(skipped) + " skipped";
}

std::string WarningText(std::uint64_t failedWrites, bool elevatedRights, const std::string& messages)
{
    std::string text;
    // The separator goes in front of a part only when something is already there, so one failed
    // write and the message "x" give "1 write failed; x", and no parts at all leave the text
    // empty.
    const auto add = [&text](const std::string& part) {
        if (!text.empty())
            text += "; ";
        text += part;
    };
    if (failedWrites > 0)
        add(std::to_string(failedWrites) + (failedWrites == 1 ? " write failed" : " writes failed"));
    // What the run said is news; the standing warning about rights comes after it.
    if (!messages.empty())
        add(messages);
    if (elevatedRights)
        add(kElevatedRightsWarning);
    return text;
}
