// Reads an 8-bit text file line by line, whole lines of any length, without their line ends.
#pragma once

#include <cstddef>
#include <string>

class LineReader {
public:
    // Opens path with OpenTrustedFile: a file that is missing, refused (a FIFO, a folder, a
    // symbolic link, someone else's file or folder) or unreadable does not open. The file is read
    // from that one descriptor.
    explicit LineReader(const std::string& path);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    // Nothing at the path (or a folder above it is missing).
    bool IsMissing() const { return m_missing; }
    // Why an existing file was not opened; empty when it was opened or is missing.
    const std::string& Refusal() const { return m_refusal; }
    // The next line without its LF and the CRs at its end (LF, CR LF and CR CR LF ends alike; CRs
    // that end a last line without LF are a line end cut short, so a line reads the same whether or
    // not a later append gives it its LF); false at the end of the file or when a read fails.
    bool Next(std::string& line);

private:
    bool Fill();

    int m_fd = -1;
    bool m_missing = false;
    std::string m_refusal;
    std::string m_buffer;
    std::size_t m_pos = 0;
    bool m_end = false;
};
