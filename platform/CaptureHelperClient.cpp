// Starts the capture helper with one end of a socket pair as descriptor 3 and takes the socket it sends.
#include "platform/CaptureHelperClient.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/DescriptorPassing.h"

extern char** environ;

std::string CaptureHelperPath()
{
    char self[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    std::string path(self, static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    std::string helper = path.substr(0, slash + 1) + "halvern-capture-helper";
    return ::access(helper.c_str(), X_OK) == 0 ? helper : std::string();
}

CaptureOpenResult OpenCaptureSocketViaHelper(const std::string& helperPath, int interfaceIndex,
                                             std::uint32_t receiveMode, int socketProtocol)
{
    CaptureOpenResult result;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        result.error = std::string("cannot reach the capture helper: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);  // dup2 clears close-on-exec
    std::vector<std::string> args = {helperPath, std::to_string(interfaceIndex), std::to_string(receiveMode),
                                     std::to_string(socketProtocol)};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The helper gets an empty environment: it needs nothing from ours.
    char* emptyEnvironment[] = {nullptr};
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, helperPath.c_str(), &actions, nullptr, argv.data(), emptyEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (spawned != 0) {
        ::close(pair[0]);
        result.error = "cannot start the capture helper " + helperPath + ": " + std::strerror(spawned);
        return result;
    }
    PassedDescriptor passed = ReceiveDescriptor(pair[0]);
    ::close(pair[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.fd = passed.fd;
    result.error = passed.error;
    return result;
}
