// The plug-in runner: calls parser plug-ins for the program, so a plug-in that crashes or hangs only ends this process.
#include <sys/prctl.h>

#include "PluginRunner.h"
#include "PluginRunnerMessages.h"

int main()
{
    // Nothing a plug-in starts from here may gain rights through set-user-id or file capabilities.
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    PluginRunner runner(kRunnerSocketFd);
    return runner.Serve();
}
