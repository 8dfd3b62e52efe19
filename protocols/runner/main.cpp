// The plug-in runner: calls parser plug-ins for the program, so a plug-in that crashes or hangs only ends this process.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "PluginRunner.h"
#include "PluginRunnerMessages.h"
#include "RunnerPrivileges.h"

// argv[1] is the program's process id. The runner is killed when the thread that started it
// ends, so a plug-in that hangs cannot outlive the program; the program starts a new runner
// from its next thread when it needs one.
int main(int argc, char** argv)
{
    // Plug-ins get no capability, whatever rights the program has, and cannot gain one.
    if (!DropRunnerPrivileges())
        return 1;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (argc < 2 || std::to_string(::getppid()) != argv[1])
        return 1;  // the program is already gone
    PluginRunner runner(kRunnerSocketFd);
    return runner.Serve();
}
