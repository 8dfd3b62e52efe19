// Writes the datagrams of the listed rows whose bytes the temporary store still holds to a capture file.
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "platform/CaptureFileWriter.h"

class RowStore;
class TempFolder;

struct SaveCounts {
    std::size_t saved = 0;    // datagrams written
    std::size_t missing = 0;  // rows whose bytes are no longer held (purged, or never stored)
    bool cancelled = false;   // progress asked to stop; the file holds the rows before that point
    std::string error;        // the file could not be written; empty on success
};

// The capture time a row's time text ("HH:MM:SS/DD.MM.YYYY", local time) stands for.
std::optional<std::timespec> RowTime(const std::string& timeText);

// The format a chosen file is written in: its extension when it is .pcap or .pcapng (any case),
// else the chosen filter's.
CaptureFileFormat SaveFormatFor(const std::string& path, bool pcapngFilter);

// Writes rows 0 .. rowCount-1 of rows, each with the bytes TempFolder::ReadDatagram finds for
// it, in list order, to path. progress(done, total) is asked now and then; false cancels.
SaveCounts SaveListedDatagrams(const RowStore& rows, std::size_t rowCount, TempFolder* folder,
                               const std::string& path, CaptureFileFormat format,
                               const std::function<bool(std::size_t done, std::size_t total)>& progress = {});

// The status bar's report of a save.
std::string SaveReportText(const SaveCounts& counts, const std::string& path);
