// RecordTime: a capture file record's seconds as the file stores them and a sound sub-second part.
#include "platform/RecordTime.h"

#include <cstdint>

std::timespec RecordTime(const timeval& stamp, bool unsignedSeconds)
{
    constexpr long kNanosecondsPerSecond = 1000000000L;
    std::timespec when{};
    when.tv_sec = unsignedSeconds ? static_cast<std::time_t>(static_cast<std::uint32_t>(stamp.tv_sec)) : stamp.tv_sec;
    const long nanoseconds = static_cast<long>(stamp.tv_usec);
    when.tv_nsec = nanoseconds >= 0 && nanoseconds < kNanosecondsPerSecond ? nanoseconds : 0;
    return when;
}
