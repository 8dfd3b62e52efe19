// Two private network namespaces A and B joined by a veth pair, for capture tests that never leave the machine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// The namespaces are anonymous (unshare on a helper thread, kept alive by descriptors), so they
// and the veth pair inside them vanish with this object or with the process, even after a crash:
// no named leftovers can collide with a later run. A gets 10.213.<k>.1/30, B 10.213.<k>.2/30.
class Netns {
public:
    enum class Side { A, B };

    // Throws std::runtime_error with the reason when the namespaces cannot be built.
    Netns();
    ~Netns();
    Netns(const Netns&) = delete;
    Netns& operator=(const Netns&) = delete;

    // Why a test must be skipped: not root while CI is unset. Nothing when the test must run (and
    // so fail when the namespaces cannot be built).
    static std::optional<std::string> SkipReason();

    std::string Address(Side side) const;
    std::uint32_t AddressValue(Side side) const;  // network byte order
    std::string InterfaceName(Side side) const;

    // Runs work on a new thread inside the side's namespace and waits for it. Threads and sockets
    // that work creates stay in that namespace.
    void Run(Side side, const std::function<void()>& work) const;
    // Starts work on a thread inside the side's namespace; the caller joins it.
    std::thread Spawn(Side side, std::function<void()> work) const;

private:
    // Runs the ip command inside a namespace; throws with its error output when it fails.
    void Ip(Side side, const std::string& arguments) const;
    int Fd(Side side) const { return side == Side::A ? m_fdA : m_fdB; }

    int m_fdA = -1;
    int m_fdB = -1;
    int m_subnet = 0;
};
