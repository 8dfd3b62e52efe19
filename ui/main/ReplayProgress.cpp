// The arithmetic and texts of a replay's progress.
#include "ui/main/ReplayProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The number with one decimal in the unit that keeps it below 1000.
std::string Scaled(double value, const char* const* units, int count)
{
    int unit = 0;
    // The limit is 999.95 because "%.1f" rounds from there up to "1000.0": 999.96 KB becomes "1.0
    // MB" instead. The last unit has no successor, so a larger value stays in it and may pass
    // 1000.
    while (value >= 999.95 && unit + 1 < count) {
        value /= 1000.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

}  // namespace

std::string ByteCountText(std::uint64_t bytes)
{
    if (bytes < 1000)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    return Scaled(static_cast<double>(bytes) / 1000.0, kUnits, 4);
}

std::string DurationText(double seconds)
{
    // Zero, negative, infinite and NaN durations count as 0; the test comes before the cast
    // because converting a non-finite double to an integer is undefined. The fraction is cut off,
    // so 7.9 gives "0:07".
    const long long total = seconds > 0 && std::isfinite(seconds) ? static_cast<long long>(seconds) : 0;
    const long long hours = total / 3600;
    const long long minutes = total / 60 % 60;
    const long long rest = total % 60;
    char text[48];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, rest);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", minutes, rest);
    return text;
}

ReplayProgress ComputeReplayProgress(std::uint64_t bytesRead, std::uint64_t fileBytes, double elapsedSeconds)
{
    ReplayProgress progress;
    const std::string elapsed = DurationText(elapsedSeconds) + " elapsed";
    // Without a size there is neither a share nor a time left, so percent keeps its -1.
    if (fileBytes == 0) {
        progress.text = ByteCountText(bytesRead) + " read, " + elapsed;
        return progress;
    }
    // A file that grew while it is read counts as read up to its size.
    const std::uint64_t done = std::min(bytesRead, fileBytes);
    progress.percent = static_cast<int>(done * 100 / fileBytes);
    progress.text = ByteCountText(done) + " of " + ByteCountText(fileBytes) + ", " + elapsed;
    // A done of 0 would divide by zero below.
    if (done > 0 && elapsedSeconds >= 1.0) {
        // For 12 of 48 MB after 3 seconds this is 3 * 36 / 12 = 9 seconds.
        const double left = elapsedSeconds * static_cast<double>(fileBytes - done) / static_cast<double>(done);
        // Rounded up because DurationText cuts fractions off: 0.2 seconds left reads "0:01", and
        // "0:00" appears only when nothing remains.
        progress.text += ", " + DurationText(std::ceil(left)) + " left";
    }
    return progress;
}
