// Runs the built program in a test folder with its own settings file and temporary folder.
#pragma once

#include <string>
#include <vector>

#include "TempDir.h"

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// The built program's path.
std::string HalvernProgram();

// Runs the program with arguments (shell words) in dir and waits for it; launcher, when given,
// comes before the program on the command line ("env -u DISPLAY", say).
RunResult RunHalvern(const TempDir& dir, const std::string& arguments, const std::string& launcher = {});

// The program running with pipes on its standard input and output.
class HalvernProcess {
public:
    HalvernProcess(const TempDir& dir, const std::string& arguments);
    ~HalvernProcess();
    HalvernProcess(const HalvernProcess&) = delete;
    HalvernProcess& operator=(const HalvernProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // Writes bytes to the program's standard input; false when it could not.
    bool Put(const std::string& bytes);
    void CloseInput();
    // Reads standard output until it holds lines complete lines or timeoutMs pass; all read so far.
    const std::string& ReadLines(std::size_t lines, int timeoutMs);
    // Closes the input, reads the rest of the output and waits for the exit status.
    RunResult Finish();

private:
    int m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_read;
    std::string m_errPath;
};

std::vector<std::string> Lines(const std::string& text);
