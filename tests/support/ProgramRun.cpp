// fork + execve of a program from the build's bin folder, both output pipes drained through poll.
#include "tests/support/ProgramRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

// Runs a child and gathers its output under a time limit. RunProgram makes the pipes, SpawnProgram
// forks and executes on them, a helper thread feeds the input if there is one, and the calling
// thread polls both outputs until they end or time runs out; then it reaps the child and joins the
// feeder. The parent closes its copies of the child's pipe ends after the fork, since end of file
// and a broken pipe show only once no process holds them. A failed start leaves status at -1.
extern char** environ;

#ifndef HALVERN_BIN_DIR
#error "HALVERN_BIN_DIR names the folder of the built programs"
#endif

// Failures after the fork end the child with exit code 127, so a positive return does not prove
// that the program was executed. The caller still owns the three descriptors and has to reap the
// child.
pid_t SpawnProgram(const ProgramRun& run, const std::vector<std::string>& arguments, int in, int out, int err)
{
    const std::string path = run.program.rfind('/', 0) == 0 ? run.program : std::string(HALVERN_BIN_DIR) + "/" + run.program;
    std::vector<std::string> argvText{path};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    // The pointers are taken once argvText is complete, because growing it could move the strings
    // they point to.
    std::vector<char*> argv;
    for (std::string& text : argvText)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    // The child's environment is built here: between fork and exec only async-signal-safe calls run.
    std::vector<std::pair<std::string, std::string>> overrides = run.environment;
    if (!run.settings.empty())
        overrides.emplace_back("HALVERN_SETTINGS", run.settings.string());
    if (!run.tmp.empty())
        overrides.emplace_back("TMPDIR", run.tmp.string());
    std::vector<std::string> envText;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        const std::string name(*entry, equals == nullptr ? std::strlen(*entry) : static_cast<std::size_t>(equals - *entry));
        bool dropped = false;
        // An inherited variable that is overridden is left out, so the child does not see both the
        // old and the new entry.
        for (const auto& pair : overrides)
            dropped = dropped || pair.first == name;
        // This filters inherited variables alone: a name that is also among the overrides is still
        // set below.
        for (const std::string& gone : run.unset)
            dropped = dropped || gone == name;
        if (!dropped)
            envText.emplace_back(*entry);
    }
    for (const auto& [name, value] : overrides)
        envText.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : envText)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        // The copies made by dup2 do not carry close-on-exec, while RunProgram's original pipe
        // ends do and vanish at execve.
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(127);
        if (!run.dir.empty() && ::chdir(run.dir.c_str()) != 0)
            ::_exit(127);
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

ProgramRunResult RunProgram(const ProgramRun& run, const std::vector<std::string>& arguments)
{
    ProgramRunResult result;
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    int in[2] = {-1, -1};
    if (run.input) {
        if (::pipe2(in, O_CLOEXEC) != 0)
            in[0] = in[1] = -1;
    } else {
        in[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    // A missing input descriptor is treated like a failed fork, so both go through the same
    // cleanup below.
    const pid_t child = in[0] < 0 ? -1 : SpawnProgram(run, arguments, in[0], out[1], err[1]);
    if (in[0] >= 0)
        ::close(in[0]);
    // The input is written by a thread of its own, so a program that prints while it reads never
    // waits for this one.
    std::thread feeder;
    if (in[1] >= 0 && child >= 0) {
        ::signal(SIGPIPE, SIG_IGN);  // a program that ends early makes the write fail instead
        feeder = std::thread([fd = in[1], &bytes = *run.input] {
            std::size_t done = 0;
            while (done < bytes.size()) {
                // A pipe may accept just part of the bytes, so done advances by what was written
                // and the loop sends the rest.
                const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0 && errno != EINTR)
                    break;
                if (n > 0)
                    done += static_cast<std::size_t>(n);
            }
            ::close(fd);
        });
    } else if (in[1] >= 0) {
        ::close(in[1]);
    }
    ::close(out[1]);
    ::close(err[1]);
    if (child < 0) {
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }

    // The deadline is fixed once for the whole run, so a program that keeps printing does not
    // extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeLimitSeconds);
    std::array<pollfd, 2> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    std::array<char, 65536> chunk{};
    bool killed = false;
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A poll that times out reports no events, so the next pass arrives here and kills the
        // child.
        if (left.count() <= 0) {
            ::kill(child, SIGKILL);
            killed = true;
            break;
        }
        if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0)
            continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // A hang-up also sets revents, even without POLLIN; read then returns 0 and the pipe
            // counts as ended.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, chunk.data(), chunk.size());
            if (n > 0) {
                sinks[i]->append(chunk.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so the other pipe can go on alone, and the
                // cleanup after the loop does not close this one twice.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& fd : fds)
        if (fd.fd >= 0)
            ::close(fd.fd);
    int raw = 0;
    while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
    }
    // Joined after the child is reaped: once no reader is left, a write that was blocked on a full
    // pipe fails and the feeder ends.
    if (feeder.joinable())
        feeder.join();
    // An exit with code 3 gives 3. A run stopped by the limit keeps -1, together with the output
    // read until then.
    if (!killed && WIFEXITED(raw))
        result.status = WEXITSTATUS(raw);
    return result;
}

// Splits on whitespace alone and gives quotes no meaning, so an argument that contains a blank has
// to go to RunProgram directly.
std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

ProgramRunResult RunHalvern(const TempDir& dir, const std::string& arguments)
{
    return RunProgram(ProgramRun(dir.Path(), dir / "settings.ini", dir.Path()), Words(arguments));
}

// The newline is dropped and empty lines stay: "a\n\nb\n" gives "a", "" and "b". A carriage return
// remains at the end of its line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
