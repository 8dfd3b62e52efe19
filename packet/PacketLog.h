// The packet log record: header lines, detail line and an 18-byte-per-line hex and character dump.
#pragma once

#include <string>
#include <string_view>

struct LogRecordFields {
    std::string time;
    std::string protocol;
    std::string source;
    std::string destination;
    std::string detail;
};

// The record's exact bytes, every line ended with CR LF.
std::string FormatLogRecord(const LogRecordFields& fields, std::string_view datagram);
// The same bytes appended to out, so one buffer gathers several records.
void AppendLogRecord(std::string& out, const LogRecordFields& fields, std::string_view datagram);

// Appends the record to the log file at path; an unwritable file loses it silently.
void WriteLogRecord(const std::string& path, const LogRecordFields& fields, std::string_view datagram);
