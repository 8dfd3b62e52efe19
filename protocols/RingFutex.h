// Sleeping on and waking a word of memory shared between the program and the plug-in runner.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <ctime>

// Sleeps while word still holds expected, at most timeout (null: no limit). The futex is not
// private: the word lies in memory that two processes map.
inline void RingFutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* timeout)
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, expected, timeout, nullptr, 0);
}

inline void RingFutexWake(std::atomic<std::uint32_t>& word)
{
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}
