// The plug-in runner: calls parser plug-ins for the program, so a plug-in that crashes or hangs only ends this process.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "protocols/runner/PluginRunner.h"
#include "protocols/PluginRunnerMessages.h"
#include "protocols/runner/RunnerPrivileges.h"

int main()
{
    // Plug-ins get neither root's identity nor a capability, whatever rights the program has, and
    // cannot gain one. A runner that ends before its ready message runs no plug-in; the program
    // tells its user why.
    std::string error;
    if (!DropRunnerPrivileges(error)) {
        std::fprintf(stderr, "halvern-plugin-runner: cannot give up its rights (%s)\n", error.c_str());
        return kRunnerExitRights;
    }
    // The runner ends as soon as the program's end of the socket closes, even while a plug-in
    // hangs or the loop sleeps, so it never outlives the program.
    std::thread([] {
        pollfd hangUp{kRunnerSocketFd, POLLRDHUP, 0};
        while (::poll(&hangUp, 1, -1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }).detach();
    PluginRunner runner(kRunnerSocketFd, kRunnerRequestsFd, kRunnerAnswersFd);
    return runner.Serve();
}
