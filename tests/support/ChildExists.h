// ChildExists: whether a child process is still there, running or not yet reaped.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

inline bool ChildExists(pid_t pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}
