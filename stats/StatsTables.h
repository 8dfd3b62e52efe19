// The four statistics tables made from a snapshot: rates, protocols, hosts and conversations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stats/StatsTable.h"
#include "stats/TrafficCounter.h"

// A capture time as local "YYYY-MM-DD HH:MM:SS", with ".mmm" when withMillis.
std::string CaptureTimeText(std::int64_t timeNs, bool withMillis);

StatsTable RatesTable(const RateSeries& series);
StatsTable ProtocolsTable(const StatsSnapshot& snapshot);
StatsTable HostsTable(const StatsSnapshot& snapshot);
StatsTable ConversationsTable(const StatsSnapshot& snapshot);

// All four, the rates in buckets of bucketSeconds ending at the newest datagram's second.
std::vector<StatsTable> StatsTables(const StatsSnapshot& snapshot, int bucketSeconds);
