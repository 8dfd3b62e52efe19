// Runs the capture engine without a window, printing rows, and ends it cleanly on SIGINT or SIGTERM.
#include "app/HeadlessRun.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "packet/AsyncNameResolver.h"
#include "capture/CCaptureEngine.h"
#include "app/CaptureEnvironmentFor.h"
#include "settings/CSettingsStore.h"
#include "platform/CaptureFileWriter.h"
#include "platform/CaptureSocket.h"
#include "platform/FileChangeMonitor.h"
#include "app/HeadlessPrinter.h"
#include "app/HeadlessStats.h"
#include "stats/TrafficCounter.h"
#include "platform/Privileges.h"
#include "settings/SettingKeys.h"

int HeadlessRun::Run(const CommandLine& options)
{
    // The signals are taken by this thread alone: threads started from here inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

    // A reader of the rows that goes away (`| head -1`) is an EPIPE on the next write, which ends
    // the run as SIGTERM does, instead of a signal that kills it with the capture file cut short
    // and the temporary folder left behind. It stays so until the process exits, as the stream's
    // last flush at exit would raise it again.
    std::signal(SIGPIPE, SIG_IGN);
    static char outputBuffer[1 << 20];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    HeadlessPrinter printer(stdout, options.count);
    TrafficCounter counter;
    if (options.stats != CommandLine::Stats::None)
        printer.CountInto(&counter);
    auto names = std::make_shared<AsyncNameResolver>(FileChangeMonitor::Shared());
    CaptureEnvironment environment = CaptureEnvironmentFor(
        options, m_temp, names, [](const std::string& text) { std::fprintf(stderr, "halvern: %s\n", text.c_str()); });
    environment.rowLimit = options.count.value_or(0);
    environment.writer = m_writer;
    CCaptureEngine engine(printer, environment);
    CSettingsStore settings;
    engine.m_logging = settings.GetBool(SettingKey::kLogging);
    engine.m_autoScroll = settings.GetBool(SettingKey::kAutoScroll);

    if (HasElevatedRights())
        std::fprintf(stderr, "halvern: %s\n", kElevatedRightsWarning);
    int status = 0;
    if (engine.Start(0, kReceiveAll, options.interfaceIndex.value_or(0)) != 1) {
        std::fprintf(stderr, "halvern: %s\n", engine.LastError().c_str());
        status = options.replayFile.empty() ? 1 : 2;
    } else {
        // Waits for the end of the capture or a stop signal, whichever comes first, without a tick:
        // a replay's end is acted on at once.
        const int signals = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
        while (!printer.WaitDone(0)) {
            pollfd watched[2] = {{signals, POLLIN, 0}, {printer.DoneDescriptor(), POLLIN, 0}};
            const bool both = signals >= 0 && printer.DoneDescriptor() >= 0;
            if (!both) {
                // Without the descriptors: look for a signal ten times a second.
                const timespec tick{0, 100'000'000};
                if (sigtimedwait(&stopSignals, nullptr, &tick) > 0)
                    break;
                continue;
            }
            if (::poll(watched, 2, -1) > 0 && watched[0].revents != 0) {
                // Taken here, so the signal is not delivered once the mask is restored.
                signalfd_siginfo taken{};
                [[maybe_unused]] const ssize_t got = ::read(signals, &taken, sizeof taken);
                break;
            }
        }
        if (signals >= 0)
            ::close(signals);
        engine.Stop();
        printer.Flush();
        if (m_writer && m_writer->Failed()) {
            // Said once, by whoever closes the file.
            status = 2;
        } else if (auto end = printer.Ended(); end && end->failed) {
            std::fprintf(stderr, "halvern: %s\n", end->message.c_str());
            status = options.replayFile.empty() ? 1 : 2;
        }
        if (const int error = printer.OutputError(); error != 0 && error != EPIPE) {
            std::fprintf(stderr, "halvern: cannot write the rows to standard output: %s\n", std::strerror(error));
            status = 2;
        }
        if (options.replayFile.empty())
            std::fprintf(stderr, "dropped: %llu\n", static_cast<unsigned long long>(engine.Dropped()));
        if (engine.Skipped() > 0)
            std::fprintf(stderr, "skipped: %llu\n", static_cast<unsigned long long>(engine.Skipped()));
        if (engine.FailedTempWrites() > 0 || engine.FailedLogWrites() > 0)
            std::fprintf(stderr, "halvern: %llu temporary files and %llu log records could not be written\n",
                         static_cast<unsigned long long>(engine.FailedTempWrites()),
                         static_cast<unsigned long long>(engine.FailedLogWrites()));
        if (options.stats != CommandLine::Stats::None) {
            // After the rows: standard output goes out first, so a terminal shows them in order.
            std::fflush(stdout);
            const int written = WriteHeadlessStats(options, counter.Snapshot(), stderr);
            if (status == 0)
                status = written;
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return status;
}
