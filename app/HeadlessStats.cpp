// Writes the statistics of a headless run: aligned text with 10 s rate buckets, or CSV files with 1 s buckets.
#include "app/HeadlessStats.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "stats/StatsTables.h"

namespace {

// Turns one statistics snapshot into tables and either prints them as one block of text or writes
// a CSV file per table. The bucket width passed to the table builder is what differs in the data
// of the two forms.
constexpr int kTextBucketSeconds = 10;  // 30 lines for five minutes
constexpr int kCsvBucketSeconds = 1;

}  // namespace

int WriteHeadlessStats(const CommandLine& options, const StatsSnapshot& snapshot, std::FILE* err)
{
    if (options.stats == CommandLine::Stats::Text) {
        std::string text;
        for (const StatsTable& table : StatsTables(snapshot, kTextBucketSeconds))
            text += "\n" + AlignedText(table);
        std::fputs(text.c_str(), err);
        std::fflush(err);
        return 0;
    }
    if (options.stats != CommandLine::Stats::Csv)
        return 0;
    const std::string& folder = options.statsFolder;
    // EEXIST lets a second run reuse the folder. mkdir makes only the last path component, so a
    // missing parent ends here with 2.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(err, "halvern: cannot make the folder %s: %s\n", folder.c_str(), std::strerror(errno));
        return 2;
    }
    for (const StatsTable& table : StatsTables(snapshot, kCsvBucketSeconds)) {
        const std::string path = folder + "/" + table.name + ".csv";
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << CsvText(table);
        // Closing flushes what is still buffered, so the one test after it catches a failed open,
        // write or flush.
        file.close();
        if (!file) {
            std::fprintf(err, "halvern: cannot write %s\n", path.c_str());
            return 2;
        }
    }
    return 0;
}
