// A capture file writer for the pcapng format: one section, one raw IPv4 interface, an enhanced packet block per datagram.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/CaptureFileWriter.h"

// libpcap 1.10 reads pcapng but cannot write it, so the few block types needed are written here:
// a section header block, an interface description block (LINKTYPE_RAW, nanosecond time stamps)
// and enhanced packet blocks, in this machine's byte order (the section header names it).
class PcapngFileWriter : public CaptureFileWriter {
public:
    // Takes fd (an open, empty file) and writes the section and interface blocks; null with error
    // set on failure (fd is closed then).
    static std::unique_ptr<PcapngFileWriter> Create(int fd, const std::string& path, std::string& error);
    ~PcapngFileWriter() override;
    PcapngFileWriter(const PcapngFileWriter&) = delete;
    PcapngFileWriter& operator=(const PcapngFileWriter&) = delete;

    void Write(const unsigned char* bytes, std::size_t length, const std::timespec& when) override;
    bool Flush() override;
    bool Close() override;

    // The bytes of each block, for the writer and its tests.
    static std::vector<unsigned char> SectionHeaderBlock();
    static std::vector<unsigned char> InterfaceDescriptionBlock();
    static std::vector<unsigned char> EnhancedPacketBlock(const unsigned char* bytes, std::size_t length,
                                                          const std::timespec& when);

private:
    PcapngFileWriter(std::FILE* file, const std::string& path);
    void Put(const std::vector<unsigned char>& block);

    std::FILE* m_file;
};
