// A capture file writer for the pcap format, through libpcap's dump functions (link type raw IPv4).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/CaptureFileWriter.h"

typedef struct pcap pcap_t;
typedef struct pcap_dumper pcap_dumper_t;

class PcapFileWriter : public CaptureFileWriter {
public:
    // Takes fd (an open, empty file) and writes the file header; null with error set on failure
    // (fd is closed then).
    static std::unique_ptr<PcapFileWriter> Create(int fd, const std::string& path, std::string& error);
    ~PcapFileWriter() override;
    PcapFileWriter(const PcapFileWriter&) = delete;
    PcapFileWriter& operator=(const PcapFileWriter&) = delete;

    void Write(const unsigned char* bytes, std::size_t length, const std::timespec& when) override;
    bool Flush() override;
    bool Close() override;

private:
    PcapFileWriter(pcap_t* dead, pcap_dumper_t* dumper, const std::string& path);

    pcap_t* m_dead;
    pcap_dumper_t* m_dumper;
};
