// The program's command line, in tcpdump's habits: -i, -D, -w, -n, -r, -c besides --headless and --help.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    bool headless = false;
    bool help = false;
    bool version = false;
    bool listInterfaces = false;          // -D: list the usable addresses and end
    bool noNameResolution = false;        // -n: no name lookups in this run
    std::string replayFile;               // empty: capture the live interface; "-": standard input
    std::string interface;                // -i: an address or interface name; empty: the first address
    std::optional<int> interfaceIndex;    // the address list position interface names, once resolved
    std::string writeFile;                // -w: every listed datagram also goes to this pcap file
    std::optional<std::uint64_t> count;   // headless: stop after this many rows
    // headless --stats: the statistics tables at the end, as text on standard error or CSV files.
    enum class Stats { None, Text, Csv };
    Stats stats = Stats::None;
    std::string statsFolder;              // --stats=csv DIR: where the four CSV files go
};

struct CommandLineResult {
    std::optional<CommandLine> options;  // nothing when the arguments are bad
    std::string error;                   // one-line reason for bad arguments
};

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments);
std::string UsageText();
