// Runs the built program in a scratch folder with its own settings and temporary folder, and checks its log file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct HalvernRunResult {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

// Runs "halvern arguments" with dir as working directory, HALVERN_SETTINGS=settings and
// TMPDIR=tmp; standard output is collected, standard error goes through a file in dir.
HalvernRunResult RunHalvern(const std::filesystem::path& dir, const std::filesystem::path& settings,
                            const std::filesystem::path& tmp, const std::string& arguments);

// Settings text with name resolution off and the running kernel's "Version", so the start-up keeps
// them; extra holds further "Name=Value" lines.
std::string SettingsText(const std::vector<std::string>& extra = {});

std::vector<std::string> SplitLines(const std::string& text);

// One packet log record, read back: its source text and the bytes of its dump.
struct ParsedLogRecord {
    std::string source;
    std::string bytes;
};
// Splits a packet log into records and decodes each one; false with the reason in error when any
// part of the file is not a complete, well-formed record.
bool ParseLog(const std::string& log, std::vector<ParsedLogRecord>& records, std::string& error);
