// Formats the window's load figures as "key: value" lines, with the rates derived from them.
#include "bench/probe/BenchReport.h"

#include <cstdio>

namespace {

void AddLine(std::string& text, const char* key, const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    text += key;
    text += ": ";
    text += buffer;
    text += '\n';
}

std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

}  // namespace

std::string BenchReportText(const BenchReport& report)
{
    std::string text = "rows: " + std::to_string(report.rows) + '\n';
    AddLine(text, "seconds", "%.3f", report.seconds);
    if (report.seconds > 0.0)
        AddLine(text, "rows per second", "%.0f", static_cast<double>(report.rows) / report.seconds);
    const double listing = report.seconds - report.firstRowSeconds;
    if (report.rows > 1 && listing > 0.0)
        AddLine(text, "rows per second after the first row", "%.0f", static_cast<double>(report.rows - 1) / listing);
    text += "latency samples: " + std::to_string(report.latencySamples) + '\n';
    AddLine(text, "latency p50 ms", "%.1f", report.latencyP50);
    AddLine(text, "latency p99 ms", "%.1f", report.latencyP99);
    AddLine(text, "latency max ms", "%.1f", report.latencyMax);
    text += "store bytes: " + std::to_string(report.storeBytes) + '\n';
    if (report.rows > 0)
        AddLine(text, "store bytes per row", "%.1f",
                static_cast<double>(report.storeBytes) / static_cast<double>(report.rows));
    if (report.residentBefore && report.residentAfter) {
        text += "resident bytes before: " + std::to_string(*report.residentBefore) + '\n';
        text += "resident bytes after: " + std::to_string(*report.residentAfter) + '\n';
        if (report.rows > 0)
            AddLine(text, "resident growth per row", "%.1f",
                    (static_cast<double>(*report.residentAfter) - static_cast<double>(*report.residentBefore)) /
                        static_cast<double>(report.rows));
    }
    if (report.dropped)
        text += "dropped: " + std::to_string(*report.dropped) + '\n';
    if (report.failed)
        text += "failed: " + OneLine(report.message) + '\n';
    return text;
}
