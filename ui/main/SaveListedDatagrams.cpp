// SaveListedDatagrams: the listed rows' held bytes, read as Open reads them, written as pcap or pcapng.
#include "ui/main/SaveListedDatagrams.h"

#include <algorithm>
#include <cctype>

#include "capture/RowStore.h"
#include "capture/PacketStore.h"
#include "platform/CaptureFileWriterFactory.h"

namespace {

// Progress is asked at rows 0, 256, 512 and so on, so a cancel takes effect at the next of these
// rows.
constexpr std::size_t kProgressEvery = 256;

bool EndsWith(const std::string& text, const std::string& end)
{
    // std::equal reads as many characters of text as end has, so a shorter text must be turned
    // away first.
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

std::string SavePathWithExtension(const std::string& path, bool pcapngFilter)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot before start belongs to a directory and a dot at start is a leading one; neither is an
    // extension. For "/tmp.d/trace" start is 7 and dot is 4, so the extension is added. An empty
    // path or one ending in "/" has no file name and stays as it is.
    if (start < path.size() && (dot == std::string::npos || dot <= start))
        return path + (pcapngFilter ? ".pcapng" : ".pcap");
    return path;
}

CaptureFileFormat SaveFormatFor(const std::string& path, bool pcapngFilter)
{
    // The path's extension outranks the filter: "a.PCAPNG" gives Pcapng even under the pcap
    // filter, while "a.cap" follows the filter.
    if (EndsWith(path, ".pcapng"))
        return CaptureFileFormat::Pcapng;
    if (EndsWith(path, ".pcap"))
        return CaptureFileFormat::Pcap;
    return pcapngFilter ? CaptureFileFormat::Pcapng : CaptureFileFormat::Pcap;
}

SaveCounts SaveListedDatagrams(const RowStore& rows, std::size_t rowCount, PacketStore* folder,
                               const std::string& path, CaptureFileFormat format,
                               const std::function<bool(std::size_t done, std::size_t total)>& progress)
{
    SaveCounts counts;
    CaptureFileWriterOpenResult opened = CaptureFileWriterFactory::Open(path, format);
    if (!opened.writer) {
        counts.error = opened.error;
        return counts;
    }
    CaptureFileWriter& writer = *opened.writer;
    // The caller's count may exceed the rows present; the loop must not ask for a row past Size().
    rowCount = std::min(rowCount, rows.Size());
    for (std::size_t row = 0; row < rowCount; ++row) {
        // The question comes before the row is written, so a cancel at row 256 leaves rows 0 to
        // 255 handled.
        if (progress && row % kProgressEvery == 0 && !progress(row, rowCount)) {
            counts.cancelled = true;
            break;
        }
        // The stored datagram is found by a name built from the row's number and time texts.
        // Without a folder each row counts as missing.
        const std::optional<StoredDatagram> stored =
            folder != nullptr ? folder->ReadStoredDatagram(PacketStore::FileName(rows.Text(row, 0), rows.Text(row, 1)))
                              : std::nullopt;
        if (!stored) {
            ++counts.missing;
            continue;
        }
        writer.Write(reinterpret_cast<const unsigned char*>(stored->bytes.data()), stored->bytes.size(), stored->when);
        ++counts.saved;
    }
    // Close runs after a cancel as well, and its failure is reported in counts.error even when
    // rows were counted as saved.
    if (!writer.Close())
        counts.error = writer.Error();
    // The loop may end between two multiples of 256, so this last call brings done up to total.
    // Its answer is ignored, as nothing is left to stop.
    if (progress && !counts.cancelled)
        progress(rowCount, rowCount);
    return counts;
}

std::string SaveReportText(const SaveCounts& counts, const std::string& path)
{
    // An error replaces the whole report, so the counts are not shown beside it.
    if (!counts.error.empty())
        return "Save failed: " + counts.error;
    std::string text = "Saved " + Plural(counts.saved, "datagram", "datagrams") + " to " + path + "; " +
                       std::to_string(counts.missing) + " no longer held";
    if (counts.cancelled)
        text += "; cancelled before the last row";
    return text;
}
