// The program running with pipes on its standard input and output, for tests that feed it a stream.
#pragma once

#include <string>

#include "tests/support/ProgramRun.h"

class HalvernProcess {
public:
    // Starts halvern in dir with dir/settings.ini and TMPDIR=dir; arguments are blank-separated words.
    HalvernProcess(const TempDir& dir, const std::string& arguments);
    ~HalvernProcess();
    HalvernProcess(const HalvernProcess&) = delete;
    HalvernProcess& operator=(const HalvernProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    int Pid() const { return m_pid; }
    // Writes bytes to the program's standard input; false when it could not.
    bool Put(const std::string& bytes);
    void CloseInput();
    // Closes the reading end of standard output, as a reader such as `head -1` does once it has enough.
    void CloseOutput();
    // Reads standard output until it holds lines complete lines or timeoutMs pass; all read so far.
    const std::string& ReadLines(std::size_t lines, int timeoutMs);
    // Closes the input, reads the rest of the output and waits for the exit status.
    ProgramRunResult Finish();
    // Sends the program a signal.
    void Signal(int signal) const;
    // As Finish, but waits at most timeoutMs for the exit: status -1 when the program is still
    // running then (the destructor kills it).
    ProgramRunResult FinishWithin(int timeoutMs);

private:
    int m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_read;
    std::string m_errPath;
};
