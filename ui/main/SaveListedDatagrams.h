// Writes the datagrams of the listed rows whose bytes the temporary store still holds to a capture file.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/CaptureFileWriter.h"

class RowStore;
class PacketStore;

struct SaveCounts {
    std::size_t saved = 0;    // datagrams written
    std::size_t missing = 0;  // rows whose bytes are no longer held (purged, or never stored)
    bool cancelled = false;   // progress asked to stop; the file holds the rows before that point
    std::string error;        // the file could not be written; empty on success
};

// path with the chosen filter's extension (".pcap", or ".pcapng" for the pcapng filter) added when
// its file name has none; a leading dot alone (".trace") is no extension.
std::string SavePathWithExtension(const std::string& path, bool pcapngFilter);

// The format a chosen file is written in: its extension when it is .pcap or .pcapng (any case),
// else the chosen filter's.
CaptureFileFormat SaveFormatFor(const std::string& path, bool pcapngFilter);

// Writes rows 0 .. rowCount-1 of rows, each with the bytes and the capture time that
// PacketStore::ReadStoredDatagram finds for it, in list order, to path. progress(done, total) is asked now and then; false cancels.
SaveCounts SaveListedDatagrams(const RowStore& rows, std::size_t rowCount, PacketStore* folder,
                               const std::string& path, CaptureFileFormat format,
                               const std::function<bool(std::size_t done, std::size_t total)>& progress = {});

// The status bar's report of a save.
std::string SaveReportText(const SaveCounts& counts, const std::string& path);
