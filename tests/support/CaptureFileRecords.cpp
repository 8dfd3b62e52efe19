// ReadCaptureFileRecords: pcap_open_offline and pcap_next_ex over the whole file.
#include "tests/support/CaptureFileRecords.h"

#include <pcap/pcap.h>

// Loops over pcap_next_ex, copying each record into three parallel lists, one index per record. A
// failure part way keeps the records read so far, with opened true and error set.
CaptureFileRecords ReadCaptureFileRecords(const std::filesystem::path& path)
{
    CaptureFileRecords result;
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* handle = ::pcap_open_offline_with_tstamp_precision(path.c_str(), PCAP_TSTAMP_PRECISION_NANO, error);
    if (handle == nullptr) {
        result.error = error;
        return result;
    }
    result.opened = true;
    result.linkType = ::pcap_datalink(handle);
    for (;;) {
        pcap_pkthdr* header = nullptr;
        const u_char* data = nullptr;
        const int status = ::pcap_next_ex(handle, &header, &data);
        // For a saved file this status means the end, not a failure.
        if (status == PCAP_ERROR_BREAK)
            break;
        if (status != 1) {
            result.error = ::pcap_geterr(handle);
            break;
        }
        result.records.emplace_back(reinterpret_cast<const char*>(data), header->caplen);
        // With nanosecond precision asked for at opening, tv_usec holds nanoseconds and needs no
        // scaling.
        result.times.push_back(std::timespec{header->ts.tv_sec, static_cast<long>(header->ts.tv_usec)});
        result.lengths.push_back(header->len);
    }
    ::pcap_close(handle);
    return result;
}
