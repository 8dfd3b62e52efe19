// Reads an 8-bit text file line by line, whole lines of any length, without their line ends.
#pragma once

#include <fstream>
#include <string>

class LineReader {
public:
    // A path that names a folder (or nothing that can be read) does not open.
    explicit LineReader(const std::string& path);

    bool IsOpen() const { return m_in.is_open(); }
    // The next line without its LF and the CRs at its end (LF, CR LF and CR CR LF ends alike; CRs
    // that end a last line without LF are a line end cut short, so a line reads the same whether or
    // not a later append gives it its LF); false at the end of the file.
    bool Next(std::string& line);

private:
    std::ifstream m_in;
};
