// Spawns the capture helper with an empty environment and only the channel inherited, then waits for its first word.
#include "platform/CaptureHelperClient.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/CaptureBatchReader.h"
#include "platform/CaptureSocket.h"

namespace {

// Starts a separate helper process and hands its channel to a live source. The helper's path is
// worked out from where this executable lies; the helper is then spawned with one end of a socket
// pair as descriptor 3, and its first message decides the outcome. A Ready message passes the
// channel and the process to LiveCaptureSource; otherwise both are cleaned up before returning,
// and the result carries the reason as text.
constexpr int kChannel = 3;
constexpr int kReadyTimeoutMs = 10000;

void KillAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    // Waits again when a signal interrupts waitpid, as giving up there would leave the killed
    // child a zombie.
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::string CaptureHelperPath()
{
    char self[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string path(self, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    std::string helper = path.substr(0, slash + 1) + "halvern-capture-helper";
    // Present is enough: whether this user may run it is told when it is started.
    return ::access(helper.c_str(), F_OK) == 0 ? helper : std::string();
}

CaptureHelperStart StartCaptureHelper(const std::string& helperPath, const CaptureRequest& request)
{
    CaptureHelperStart result;
    if (helperPath.empty()) {
        result.error = "the capture helper halvern-capture-helper is not installed beside the program";
        return result;
    }
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        result.error = std::string("cannot reach the capture helper: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input, output and error are /dev/null: the helper says everything over the channel.
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], kChannel);  // dup2 clears close-on-exec
    // Must follow the dup2: pair[1] may itself be numbered above 3, and closing first would leave
    // nothing to duplicate.
    posix_spawn_file_actions_addclosefrom_np(&actions, kChannel + 1);
    std::vector<std::string> args = {helperPath};
    for (std::string& argument : RequestArguments(request))
        args.push_back(std::move(argument));
    std::vector<char*> argv;
    // argv points into the strings of args, so it is filled only once args has stopped growing; a
    // reallocation would leave the pointers dangling.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The helper gets an empty environment: it needs nothing from ours.
    char* emptyEnvironment[] = {nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, helperPath.c_str(), &actions, nullptr, argv.data(), emptyEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    // posix_spawn returns the error number instead of setting errno, hence strerror(spawned)
    // below.
    if (spawned != 0) {
        ::close(pair[0]);
        result.error = spawned == EACCES ? std::string(kCapturePermissionError) + ": this user may not run " + helperPath
                                         : "cannot start the capture helper " + helperPath + ": " + std::strerror(spawned);
        return result;
    }

    // With our copy of the helper's end closed, a helper that dies wakes this poll by hang-up and
    // recv gives 0, so the wait need not run out.
    pollfd ready{pair[0], POLLIN, 0};
    int polled;
    do {
        polled = ::poll(&ready, 1, kReadyTimeoutMs);
    } while (polled < 0 && errno == EINTR);
    std::vector<unsigned char> message(kChannelMessageBytes);
    ssize_t got = -1;
    if (polled > 0) {
        do {
            got = ::recv(pair[0], message.data(), message.size(), MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
    }
    CaptureBatchReader reader;
    if (got > 0 && reader.Load(message.data(), static_cast<std::size_t>(got)) && reader.Kind() == ChannelKind::Ready) {
        result.source = std::make_unique<LiveCaptureSource>(pair[0], pid);
        if (!result.source->Valid()) {
            result.source.reset();  // closes the channel and reaps the helper
            result.error = "cannot create the wake-up descriptor of the receive thread";
        }
        return result;
    }
    ::close(pair[0]);
    // Also right for a helper that has already exited: it stays a zombie until waitpid collects
    // it, so its pid cannot have been reused.
    KillAndReap(pid);
    if (polled == 0)
        result.error = "the capture helper did not answer";
    else if (got > 0 && reader.Kind() == ChannelKind::Refused && !reader.Text().empty())
        result.error = reader.Text();
    else
        result.error = "the capture helper ended without an answer";
    return result;
}
