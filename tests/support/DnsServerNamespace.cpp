// RunWithDnsServer: fork, unshare network and mount namespaces, bind-mount resolver files, start dnsmasq.
#include "tests/support/DnsServerNamespace.h"

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "tests/support/TempDir.h"

namespace {

// A failure of the child's setup, carried back to the parent as text.
struct SetupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Call it directly after the failed system call, because the text comes from errno.
[[noreturn]] void Fail(const std::string& what)
{
    throw SetupError(what + ": " + std::strerror(errno));
}

void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw SetupError("cannot write " + path.string());
}

// The target must already exist, as a bind mount covers a file and does not create one. It relies
// on RunChild having made the mounts private first.
void BindOver(const std::filesystem::path& source, const char* target)
{
    if (::mount(source.c_str(), target, nullptr, MS_BIND, nullptr) != 0)
        Fail(std::string("bind mount over ") + target);
}

// A new network namespace starts with its loopback down, and until it is up nothing can reach
// 127.0.0.1.
void BringLoopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        Fail("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0)
        Fail("SIOCGIFFLAGS lo");
    // The current flags were read first so that only IFF_UP is added and the others stay.
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
        Fail("SIOCSIFFLAGS lo");
    ::close(fd);
}

// True once something is bound to 127.0.0.1:53 over UDP.
bool ServerListening()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Tries to take the port itself: "address in use" shows that a server holds it. Any other bind
    // error, such as a missing privilege, counts as not listening.
    const bool inUse = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
                       errno == EADDRINUSE;
    ::close(fd);
    return inUse;
}

pid_t StartDnsmasq(const std::vector<std::string>& records, const std::filesystem::path& log)
{
    std::vector<std::string> args = {"dnsmasq",      "--keep-in-foreground", "--conf-file=/dev/null",
                                     "--no-resolv",  "--no-hosts",           "--no-poll",
                                     "--listen-address=127.0.0.1", "--bind-interfaces", "--port=53",
                                     "--user=root",  "--pid-file=",          "--log-queries",
                                     "--log-facility=-"};
    // Records are passed as plain command-line options after the fixed ones.
    args.insert(args.end(), records.begin(), records.end());
    const pid_t pid = ::fork();
    if (pid < 0)
        Fail("fork dnsmasq");
    if (pid == 0) {
        // If the log cannot be opened, dnsmasq still starts and writes to the inherited output.
        // The descriptor itself closes on exec, but its dup2 copies stay open.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        // exec finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv("/usr/sbin/dnsmasq", argv.data());
        ::execvp("dnsmasq", argv.data());
        ::_exit(127);
    }
    return pid;
}

std::string ReadLog(const std::filesystem::path& log)
{
    // The log only adds detail to an error, so a failure to read it must not replace that error.
    try {
        return ReadFileBytes(log);
    } catch (const std::exception&) {
        return {};
    }
}

// The child's work; returns the body's text or throws SetupError.
std::string RunChild(const std::filesystem::path& scratch, const std::vector<std::string>& records,
                     const std::function<std::string()>& body, const std::string& extraHosts)
{
    // Comes before every other step, so that the interface and mount changes below touch only this
    // child's namespaces.
    if (::unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        Fail("unshare");
    // Where the mounts are shared, the bind mounts below would otherwise spread to the machine's
    // own namespace and replace its /etc files.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        Fail("make mounts private");
    BringLoopbackUp();

    const std::string resolvConf = "nameserver 127.0.0.1\noptions timeout:2 attempts:2\n";
    WriteText(scratch / "resolv.conf", resolvConf);
    WriteText(scratch / "hosts", "127.0.0.1\tlocalhost\n" + extraHosts);
    // "files" before "dns" lets an entry from extraHosts win over a record of the server.
    WriteText(scratch / "nsswitch.conf", "hosts: files dns\nprotocols: files\n");
    BindOver(scratch / "resolv.conf", "/etc/resolv.conf");
    BindOver(scratch / "hosts", "/etc/hosts");
    BindOver(scratch / "nsswitch.conf", "/etc/nsswitch.conf");
    // Proves that the bind mount took effect before body makes any lookup.
    if (ReadFileBytes("/etc/resolv.conf") != resolvConf)
        throw SetupError("/etc/resolv.conf is not the scratch file");

    const std::filesystem::path log = scratch / "dnsmasq.log";
    const pid_t server = StartDnsmasq(records, log);
    // Wait for the server to bind its port, or to end with an error.
    for (int attempt = 0; !ServerListening(); ++attempt) {
        int status = 0;
        // With WNOHANG, waitpid gives the server's pid only once it has ended and 0 while it runs,
        // so a bad record is reported at once and not after the full wait.
        if (::waitpid(server, &status, WNOHANG) == server)
            throw SetupError("dnsmasq ended: " + ReadLog(log));
        // 1000 waits of 10 ms make about ten seconds.
        if (attempt == 1000) {
            ::kill(server, SIGKILL);
            throw SetupError("dnsmasq did not start listening: " + ReadLog(log));
        }
        ::usleep(10000);
    }
    std::string output = body();
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return output;
}

}  // namespace

// The work runs in a forked child because unshare changes the calling process itself, and the test
// process must keep its own network and mounts. The child answers with one message over a pipe: a
// kind byte, 'O' or 'E', then the text.
DnsServerRun RunWithDnsServer(const std::vector<std::string>& dnsmasqRecords, const std::function<std::string()>& body,
                              const std::string& extraHosts)
{
    DnsServerRun run;
    TempDir scratch;
    int pipeFds[2];
    // Close-on-exec keeps dnsmasq from holding the write end, which would delay the parent's end
    // of file.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.error = "pipe failed";
        return run;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        run.error = "fork failed";
        return run;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string message;
        // Stays 'E' unless RunChild returns, so a std::exception thrown by body is reported as an
        // error too.
        char kind = 'E';
        try {
            message = RunChild(scratch.Path(), dnsmasqRecords, body, extraHosts);
            kind = 'O';
        } catch (const std::exception& error) {
            message = error.what();
        }
        message.insert(message.begin(), kind);
        // write may take only part of a long message, so the rest is sent in further rounds. The
        // _exit after it skips destructors, leaving scratch to the parent.
        for (std::string_view rest = message; !rest.empty();) {
            const ssize_t written = ::write(pipeFds[1], rest.data(), rest.size());
            if (written <= 0)
                break;
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string received;
    char buffer[4096];
    // read gives 0 only when every write end is closed, which is why the parent closed its own
    // first. Reading comes before waitpid, since a child with a message larger than the pipe's
    // buffer would block and never end.
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Even an empty result from body arrives as "O", so no bytes at all means the child ended
    // before it could report.
    if (received.empty()) {
        run.error = "the namespace child reported nothing";
        return run;
    }
    // "Oabc" gives ok with output "abc"; "Eabc" gives error "abc".
    run.ok = received[0] == 'O';
    (run.ok ? run.output : run.error) = received.substr(1);
    return run;
}

// Root never skips, and a CI variable that is set but empty still counts as set.
bool MaySkipNamespaceTests()
{
    return ::geteuid() != 0 && std::getenv("CI") == nullptr;
}
