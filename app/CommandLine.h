// The program's command line: --headless, --replay FILE, --count N, --help, --version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    bool headless = false;
    bool help = false;
    bool version = false;
    std::string replayFile;               // empty: capture the live interface
    std::optional<std::uint64_t> count;  // headless: stop after this many rows
};

struct CommandLineResult {
    std::optional<CommandLine> options;  // nothing when the arguments are bad
    std::string error;                   // one-line reason for bad arguments
};

CommandLineResult ParseCommandLine(const std::vector<std::string>& arguments);
std::string UsageText();
