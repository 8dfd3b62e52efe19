// Which packet sockets exist in a namespace and which sockets a process holds, to show who keeps the capture socket.
#pragma once

#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Inodes of the packet sockets of the calling thread's network namespace (/proc/thread-self/net/packet).
std::set<unsigned long> PacketSocketInodes();
// Inodes of the sockets among a process's descriptors (/proc/PID/fd, "socket:[N]").
std::set<unsigned long> SocketInodesOf(pid_t pid);
// The processes whose parent is pid.
std::vector<pid_t> ChildrenOf(pid_t pid);
// The "Name:" fields of /proc/PID/status.
std::map<std::string, std::string> ProcessStatusOf(pid_t pid);
