// Builds the namespace pair with unshare() and the ip command run inside each namespace via setns().
#include "tests/support/Netns.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

// Builds two network namespaces joined by a veth pair and runs work inside either one. The
// constructor makes the namespaces, then uses Ip to create the pair and to address and raise each
// end. The descriptors m_fdA and m_fdB keep the namespaces alive once the threads that made them
// have ended. Spawn and Run enter a side on a new thread, so the caller's namespace never changes.
// ErrnoText reads errno, so it belongs directly after the failing call.
std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::system_category().message(errno);
}

// A new network namespace, made on a throw-away thread so the caller's thread keeps its own.
int NewNamespace()
{
    int fd = -1;
    std::string error;
    std::thread maker([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            error = ErrnoText("unshare(CLONE_NEWNET)");
            return;
        }
        // The thread-self path names this thread's namespace; /proc/self would give the main
        // thread's, which unshare left alone. Errors leave as text because an exception escaping
        // the thread would end the program.
        fd = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            error = ErrnoText("open /proc/thread-self/ns/net");
    });
    maker.join();
    if (fd < 0)
        throw std::runtime_error(error);
    return fd;
}

std::string IpProgram()
{
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
        if (::access(path, X_OK) == 0)
            return path;
    throw std::runtime_error("the ip command (iproute2) is not installed");
}

// Spreads processes and instances over the third address byte: process 1000 gets 232 first (1000 %
// 256), then 233. The result stays within 0 to 255, but numbers repeat after 256 steps.
int NextSubnet()
{
    static std::atomic<int> instances{0};
    return static_cast<int>((static_cast<unsigned>(::getpid()) + static_cast<unsigned>(instances++)) % 256u);
}

}  // namespace

Netns::Netns() : m_subnet(NextSubnet())
{
    try {
        m_fdA = NewNamespace();
        m_fdB = NewNamespace();
        // The ip command runs in another process, so B is named by its path through this process's
        // descriptor table. The peer end is thus created directly in B.
        const std::string peerNamespace = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(m_fdB);
        Ip(Side::A, "link add " + InterfaceName(Side::A) + " type veth peer name " + InterfaceName(Side::B) +
                        " netns " + peerNamespace);
        // A new namespace starts with its loopback down. The /30 covers .0 to .3, leaving .1 and
        // .2 as the two host addresses.
        for (Side side : {Side::A, Side::B}) {
            Ip(side, "link set lo up");
            Ip(side, "addr add " + Address(side) + "/30 dev " + InterfaceName(side));
            Ip(side, "link set " + InterfaceName(side) + " up");
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor threw, so the descriptors
        // are closed here.
        if (m_fdA >= 0)
            ::close(m_fdA);
        if (m_fdB >= 0)
            ::close(m_fdB);
        throw;
    }
}

Netns::~Netns()
{
    // The last reference to each namespace goes; the kernel removes the veth pair with them.
    ::close(m_fdA);
    ::close(m_fdB);
}

std::optional<std::string> Netns::SkipReason()
{
    // With CI set and not empty the tests are not skipped even without root, so missing rights
    // show up as a failure.
    const char* ci = std::getenv("CI");
    if (::geteuid() != 0 && (ci == nullptr || *ci == '\0'))
        return std::string("network namespaces need root (tests run as root in CI)");
    return std::nullopt;
}

std::string Netns::Address(Side side) const
{
    return "10.213." + std::to_string(m_subnet) + (side == Side::A ? ".1" : ".2");
}

std::uint32_t Netns::AddressValue(Side side) const
{
    in_addr address{};
    ::inet_pton(AF_INET, Address(side).c_str(), &address);
    return address.s_addr;
}

std::string Netns::InterfaceName(Side side) const
{
    return "hv" + std::to_string(m_subnet) + (side == Side::A ? "a" : "b");
}

void Netns::Run(Side side, const std::function<void()>& work) const
{
    std::thread thread = Spawn(side, work);
    thread.join();
}

// The thread gets the descriptor's number, not a duplicate, so this object must live at least
// until setns has run. An exception escaping work ends the test program too.
std::thread Netns::Spawn(Side side, std::function<void()> work) const
{
    const int fd = Fd(side);
    return std::thread([fd, work = std::move(work)] {
        if (::setns(fd, CLONE_NEWNET) != 0)
            throw std::runtime_error(ErrnoText("setns"));  // ends the test program: nothing may run outside
        work();
    });
}

void Netns::Ip(Side side, const std::string& arguments) const
{
    // All allocation happens before the fork. argv points into words, which must not change
    // afterwards; splitting at blanks means no single argument can contain one.
    const std::string program = IpProgram();
    std::vector<std::string> words{program};
    std::istringstream split(arguments);
    for (std::string word; split >> word;)
        words.push_back(word);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0)
        throw std::runtime_error(ErrnoText("pipe"));
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(errorPipe[0]);
        ::close(errorPipe[1]);
        throw std::runtime_error(ErrnoText("fork"));
    }
    if (child == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::dup2(errorPipe[1], STDERR_FILENO);
        ::dup2(errorPipe[1], STDOUT_FILENO);
        if (::setns(Fd(side), CLONE_NEWNET) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(errorPipe[1]);
    // Output is drained before waitpid, so a long message cannot block the child on a full pipe.
    std::string output;
    char chunk[256];
    for (ssize_t n; (n = ::read(errorPipe[0], chunk, sizeof chunk)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(errorPipe[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The message shows the raw wait status: a failed setns, exit code 126, appears as 32256, and
    // a failed execv, 127, as 32512.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("ip " + arguments + " failed (status " + std::to_string(status) + "): " + output);
}
