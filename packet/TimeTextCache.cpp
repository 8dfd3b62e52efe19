// TimeTextCache: localtime_r and the text format once per second, the zone renewed when it may have changed.
#include "packet/TimeTextCache.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

// Two digits at least, as "%02d" gives them.
char* PutTwoDigits(char* at, int value)
{
    if (value >= 0 && value < 10)
        *at++ = '0';
    return std::to_chars(at, at + 12, value).ptr;
}

}  // namespace

void TimeTextCache::RenewZone()
{
    const char* tz = std::getenv("TZ");
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const bool tzChanged = (tz != nullptr) != m_tzSet || (tz != nullptr && m_tz != tz);
    // With TZ unset the zone is the system's file, which tzset looks at again (a stat); with TZ
    // set and unchanged tzset would change nothing.
    if (tzChanged || (tz == nullptr && now.tv_sec != m_renewedAt)) {
        ::tzset();
        m_tzSet = tz != nullptr;
        m_tz = tz != nullptr ? tz : "";
        m_renewedAt = now.tv_sec;
    }
}

const std::string& TimeTextCache::Text(std::time_t seconds)
{
    if (m_second && *m_second == seconds)
        return m_text;
    RenewZone();
    std::tm local{};
    ::localtime_r(&seconds, &local);
    // "%02d:%02d:%02d/%02d.%02d.%02d" of hour, minute, second, day, month and year.
    char text[64];
    char* end = PutTwoDigits(text, local.tm_hour);
    *end++ = ':';
    end = PutTwoDigits(end, local.tm_min);
    *end++ = ':';
    end = PutTwoDigits(end, local.tm_sec);
    *end++ = '/';
    end = PutTwoDigits(end, local.tm_mday);
    *end++ = '.';
    end = PutTwoDigits(end, local.tm_mon + 1);
    *end++ = '.';
    end = PutTwoDigits(end, local.tm_year + 1900);
    m_text.assign(text, static_cast<std::size_t>(end - text));
    m_second = seconds;
    return m_text;
}
