// RunHalvern and HalvernProcess: the program started through the shell with the test folder's settings.
#include "HalvernRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <sstream>

namespace {

// Starts the program through the shell in two ways: RunHalvern waits and returns all it wrote,
// while HalvernProcess keeps it running on pipes for a test to feed and read. Both put
// Environment's text first, which enters the test folder and sets the variables for that one
// command. Both send standard error to stderr.txt there and read it back after the exit. Paths
// stand in single quotes, so the folder's path must not contain one.
std::string Environment(const TempDir& dir)
{
    return "cd '" + dir.Path().string() + "' && HALVERN_SETTINGS='" + (dir / "settings.ini").string() + "' TMPDIR='" +
           dir.Path().string() + "' ";
}

// Takes a wait status, not an exit code: on Linux exit code 3 arrives as 0x300 and gives 3. A
// process ended by a signal has no exit code and gives -1.
int ExitStatus(int raw)
{
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

}  // namespace

std::string HalvernProgram()
{
    return HALVERN_BIN_DIR "/halvern";
}

RunResult RunHalvern(const TempDir& dir, const std::string& arguments, const std::string& launcher)
{
    // The arguments stay unquoted so the shell splits them. The launcher stands after the variable
    // assignments, so it receives them and passes them on to the program.
    const std::string command = Environment(dir) + launcher + (launcher.empty() ? "" : " ") + "'" + HalvernProgram() +
                                "' " + arguments + " 2>'" + (dir / "stderr.txt").string() + "'";
    RunResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> chunk{};
    std::size_t n;
    // Reads to end of file before pclose, which waits for the shell; a program with much output
    // could otherwise block on a full pipe.
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        result.out.append(chunk.data(), n);
    result.status = ExitStatus(::pclose(pipe));
    result.err = ReadFileBytes(dir / "stderr.txt");
    return result;
}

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
    // With exec the program replaces the shell and keeps its process number, so the destructor's
    // SIGKILL reaches the program itself. The text is built before the fork, leaving the child
    // only system calls to make.
    const std::string command =
        Environment(dir) + "exec '" + HalvernProgram() + "' " + arguments + " 2>'" + m_errPath + "'";
    // The copies made by dup2 lack the close-on-exec flag and survive execl, while the original
    // pipe ends close there.
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A program that ended early makes a write fail rather than end the test program.
    ::signal(SIGPIPE, SIG_IGN);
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

const std::string& HalvernProcess::ReadLines(std::size_t lines, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Counts newlines in all output so far, so an unfinished last line does not count: "a\nb"
    // holds one line.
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

RunResult HalvernProcess::Finish()
{
    RunResult result;
    CloseInput();
    // Asks for more lines than can ever arrive, so this reads until the output ends or 30 seconds
    // pass.
    ReadLines(static_cast<std::size_t>(-1), 30000);
    result.out = m_read;
    if (m_pid > 0) {
        int raw = 0;
        ::waitpid(m_pid, &raw, 0);
        result.status = ExitStatus(raw);
        m_pid = -1;
    }
    result.err = ReadFileBytes(m_errPath);
    return result;
}

// Splits at '\n' and drops it: "a\n\nb\n" gives "a", "" and "b", with no empty entry for the final
// newline. A '\r' before the newline stays in the line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
