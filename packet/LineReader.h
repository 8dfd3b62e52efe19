// Reads an 8-bit text file line by line, whole lines of any length, without their line ends.
#pragma once

#include <fstream>
#include <string>

class LineReader {
public:
    // How much of a line end is taken off: the one CR before LF, or every CR at the end of a line
    // (before LF, or before the end of the file).
    enum class CrPolicy { OneBeforeLf, AllBeforeLf };

    LineReader(const std::string& path, CrPolicy policy);

    bool IsOpen() const { return m_in.is_open(); }
    // The next line without its LF and the CRs the policy removes; false at the end of the file.
    bool Next(std::string& line);

private:
    std::ifstream m_in;
    CrPolicy m_policy;
};
