// HalvernProcess: the program started without a shell, its standard input and output on pipes.
#include "tests/support/HalvernProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

// Starts the program on two pipes, feeds it through Put and gathers its output in m_read, which
// the reading and finishing methods share. Standard error goes to a file that is read back at the
// end. Both finishing methods close the input first, so a program reading to end of file can stop,
// and drain the output before waiting, so a full pipe cannot hold it up. A positive m_pid means a
// child not yet reaped.
HalvernProcess::HalvernProcess(const TempDir& dir, const std::string& arguments)
    : m_errPath((dir / "stderr.txt").string())
{
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    const int err = ::open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err >= 0)
        m_pid = SpawnProgram(ProgramRun(dir.Path(), dir / "settings.ini", dir.Path()), Words(arguments), in[0], out[1], err);
    // A program that ended early makes a write fail rather than end the test program.
    ::signal(SIGPIPE, SIG_IGN);
    // The parent lets go of the child's ends: with out[1] still open here, reading m_out would
    // never reach end of file.
    if (err >= 0)
        ::close(err);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
}

HalvernProcess::~HalvernProcess()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int raw = 0;
        ::waitpid(m_pid, &raw, 0);
    }
    CloseInput();
    if (m_out >= 0)
        ::close(m_out);
}

bool HalvernProcess::Put(const std::string& bytes)
{
    if (m_in < 0)
        return false;
    std::size_t done = 0;
    // A write may take only part of the data, so the next one starts after the bytes already
    // accepted.
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_in, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void HalvernProcess::CloseInput()
{
    if (m_in >= 0)
        ::close(m_in);
    m_in = -1;
}

void HalvernProcess::CloseOutput()
{
    if (m_out >= 0)
        ::close(m_out);
    m_out = -1;
}

const std::string& HalvernProcess::ReadLines(std::size_t lines, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The count covers everything read since the start: after ReadLines(2), ReadLines(3) needs
    // just one more line if two have arrived.
    while (m_out >= 0 && static_cast<std::size_t>(std::count(m_read.begin(), m_read.end(), '\n')) < lines) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd watched{m_out, POLLIN, 0};
        if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = ::read(m_out, chunk, sizeof chunk);
        if (n <= 0)
            break;
        m_read.append(chunk, static_cast<std::size_t>(n));
    }
    return m_read;
}

ProgramRunResult HalvernProcess::Finish()
{
    ProgramRunResult result;
    CloseInput();
    // The largest size_t is a line count never reached, so reading goes on until end of output or
    // 30 seconds; the waitpid below has no time limit.
    ReadLines(static_cast<std::size_t>(-1), 30000);
    result.out = m_read;
    if (m_pid > 0) {
        int raw = 0;
        ::waitpid(m_pid, &raw, 0);
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        // Marks the child as reaped, so that the destructor and Signal do not signal a process
        // number the system may have given away.
        m_pid = -1;
    }
    result.err = ReadFileBytes(m_errPath);
    return result;
}


void HalvernProcess::Signal(int signal) const
{
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

ProgramRunResult HalvernProcess::FinishWithin(int timeoutMs)
{
    ProgramRunResult result;
    CloseInput();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ReadLines(static_cast<std::size_t>(-1), timeoutMs);
    result.out = m_read;
    // Reading and waiting share one deadline. The exit is checked before the clock, so a program
    // that has already ended is still reaped when reading used up the time.
    while (m_pid > 0) {
        int raw = 0;
        if (::waitpid(m_pid, &raw, WNOHANG) == m_pid) {
            result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            m_pid = -1;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    result.err = ReadFileBytes(m_errPath);
    return result;
}
