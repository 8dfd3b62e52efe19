// The "Time/Date" text of a capture time in the local zone, made once per second of capture time.
#pragma once

#include <ctime>
#include <optional>
#include <string>

// Datagrams of the same second share one text, so the local time is worked out once per second
// instead of once per datagram. Each new second asks the C library for the zone again when it may
// have changed: when the TZ variable reads differently, or (with TZ unset, where the zone is the
// system's file) at most once per second of the wall clock. Zone offsets and daylight-saving
// changes fall on whole seconds, so a text made for a second stays right for all of it.
class TimeTextCache {
public:
    // "hh:mm:ss/dd.mm.yyyy" of seconds in the local zone (the year in full).
    const std::string& Text(std::time_t seconds);

private:
    void RenewZone();

    std::optional<std::time_t> m_second;  // the second m_text was made for
    std::string m_text;
    bool m_tzSet = false;
    std::string m_tz;             // the TZ variable when the zone was last renewed
    std::time_t m_renewedAt = 0;  // wall-clock second of that renewal
};
