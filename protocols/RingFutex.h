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

// One round of a busy wait: tells the processor that this is a spin loop (it saves power and lets
// the other hardware thread of the core run), without a system call.
inline void RingSpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
}
