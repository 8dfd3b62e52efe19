// The end of a headless run with --stats: the four statistics tables on standard error or as CSV files.
#pragma once

#include <cstdio>
#include <string>

#include "app/CommandLine.h"

struct StatsSnapshot;

// Prints the tables to err (Stats::Text) or writes them into options.statsFolder (Stats::Csv, the
// folder made when missing). Returns 0, or 2 when a file could not be written (said on err).
int WriteHeadlessStats(const CommandLine& options, const StatsSnapshot& snapshot, std::FILE* err);
