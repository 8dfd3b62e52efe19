// The fault tests' settings text and a strict reader of the packet log; the program runs through ProgramRun.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"

// Settings text with name resolution off and the running kernel's "Version", so the start-up keeps
// them; extra holds further "Name=Value" lines.
std::string SettingsText(const std::vector<std::string>& extra = {});

// One packet log record, read back: its source text and the bytes of its dump.
struct ParsedLogRecord {
    std::string source;
    std::string bytes;
};
// Splits a packet log into records and decodes each one; false with the reason in error when any
// part of the file is not a complete, well-formed record.
bool ParseLog(const std::string& log, std::vector<ParsedLogRecord>& records, std::string& error);
