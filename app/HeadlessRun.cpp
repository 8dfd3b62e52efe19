// Runs the capture engine without a window, printing rows, and ends it cleanly on SIGINT or SIGTERM.
#include "HeadlessRun.h"

#include <signal.h>

#include <cstdio>
#include <ctime>

#include "CCaptureEngine.h"
#include "CSettingsStore.h"
#include "DefaultProtocolStage.h"
#include "HeadlessPrinter.h"

namespace {

constexpr std::uint32_t kReceiveAll = 0x98000001;

}  // namespace

int HeadlessRun::Run(const CommandLine& options)
{
    // The signals are taken by this thread alone: threads started from here inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);

    static char outputBuffer[1 << 20];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    HeadlessPrinter printer(stdout, options.count);
    CaptureEnvironment environment;
    environment.tempFolder = &m_temp;
    environment.replayFile = options.replayFile;
    environment.makeStage = [] { return MakeDefaultProtocolStage(); };
    CCaptureEngine engine(printer, environment);
    CSettingsStore settings;
    engine.m_logging = settings.GetBool("Logging");
    engine.m_autoScroll = settings.GetBool("AutoScroll");

    int status = 0;
    if (engine.Start(0, kReceiveAll, 0) != 1) {
        std::fprintf(stderr, "halvern: %s\n", engine.LastError().c_str());
        status = options.replayFile.empty() ? 1 : 2;
    } else {
        const timespec tick{0, 100'000'000};
        while (!printer.WaitDone(0)) {
            if (sigtimedwait(&stopSignals, nullptr, &tick) > 0)
                break;
        }
        engine.Stop();
        printer.Flush();
        if (auto end = printer.Ended(); end && end->failed) {
            std::fprintf(stderr, "halvern: %s\n", end->message.c_str());
            status = options.replayFile.empty() ? 1 : 2;
        }
        if (options.replayFile.empty())
            std::fprintf(stderr, "dropped: %llu\n", static_cast<unsigned long long>(engine.Dropped()));
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return status;
}
