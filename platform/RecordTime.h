// The capture time of a capture file's record, from the time stamp libpcap hands over.
#pragma once

#include <sys/time.h>

#include <ctime>

// stamp is a record's time with nanoseconds in tv_usec (the file opened with nanosecond
// precision). A pcap file stores its seconds as an unsigned 32-bit number, which libpcap widens
// as a signed one: with unsignedSeconds they are read back as unsigned, so times from 2038 to
// 2106 stay in their years. A sub-second field out of range (a second or more, or negative) is
// taken as 0: it never moves the second.
std::timespec RecordTime(const timeval& stamp, bool unsignedSeconds);
