// SaveListedDatagrams: the listed rows' held bytes, read as Open reads them, written as pcap or pcapng.
#include "ui/main/SaveListedDatagrams.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "capture/RowStore.h"
#include "capture/TempFolder.h"

namespace {

constexpr std::size_t kProgressEvery = 256;

bool EndsWith(const std::string& text, const std::string& end)
{
    if (text.size() < end.size())
        return false;
    return std::equal(end.rbegin(), end.rend(), text.rbegin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                  std::tolower(static_cast<unsigned char>(b)); });
}

std::string Plural(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::optional<std::timespec> RowTime(const std::string& timeText)
{
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    char end = 0;
    if (std::sscanf(timeText.c_str(), "%2d:%2d:%2d/%2d.%2d.%4d%c", &hour, &minute, &second, &day, &month, &year,
                    &end) != 6)
        return std::nullopt;
    std::tm local{};
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_mday = day;
    local.tm_mon = month - 1;
    local.tm_year = year - 1900;
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    if (when == static_cast<std::time_t>(-1))
        return std::nullopt;
    return std::timespec{when, 0};
}

CaptureFileFormat SaveFormatFor(const std::string& path, bool pcapngFilter)
{
    if (EndsWith(path, ".pcapng"))
        return CaptureFileFormat::Pcapng;
    if (EndsWith(path, ".pcap"))
        return CaptureFileFormat::Pcap;
    return pcapngFilter ? CaptureFileFormat::Pcapng : CaptureFileFormat::Pcap;
}

SaveCounts SaveListedDatagrams(const RowStore& rows, std::size_t rowCount, TempFolder* folder,
                               const std::string& path, CaptureFileFormat format,
                               const std::function<bool(std::size_t done, std::size_t total)>& progress)
{
    SaveCounts counts;
    CaptureFileWriterOpenResult opened = CaptureFileWriter::Open(path, format);
    if (!opened.writer) {
        counts.error = opened.error;
        return counts;
    }
    CaptureFileWriter& writer = *opened.writer;
    rowCount = std::min(rowCount, rows.Size());
    for (std::size_t row = 0; row < rowCount; ++row) {
        if (progress && row % kProgressEvery == 0 && !progress(row, rowCount)) {
            counts.cancelled = true;
            break;
        }
        const std::string number = rows.Text(row, 0);
        const std::string time = rows.Text(row, 1);
        const std::optional<std::string> bytes =
            folder != nullptr ? folder->ReadDatagram(TempFolder::FileName(number, time)) : std::nullopt;
        if (!bytes) {
            ++counts.missing;
            continue;
        }
        writer.Write(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(),
                     RowTime(time).value_or(std::timespec{}));
        ++counts.saved;
    }
    if (!writer.Close())
        counts.error = writer.Error();
    if (progress && !counts.cancelled)
        progress(rowCount, rowCount);
    return counts;
}

std::string SaveReportText(const SaveCounts& counts, const std::string& path)
{
    if (!counts.error.empty())
        return "Save failed: " + counts.error;
    std::string text = "Saved " + Plural(counts.saved, "datagram", "datagrams") + " to " + path + "; " +
                       std::to_string(counts.missing) + " no longer held";
    if (counts.cancelled)
        text += "; cancelled before the last row";
    return text;
}
