// Reads the command line, answers what needs no capture, and hands the run to the application object.
#include "app/ProgramMain.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/CMainApp.h"
#include "app/CommandLine.h"
#include "app/DisplayCheck.h"
#include "app/InterfaceList.h"
#include "platform/LocalAddresses.h"
#include "resources/ProgramVersion.h"

int ProgramMain(int argc, char** argv, const WindowWatchFactory& watch)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLineResult parsed = ParseCommandLine(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "halvern: %s\n", parsed.error.c_str());
        return 2;
    }
    CommandLine& options = *parsed.options;
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("halvern %s\n", kProgramVersion);
        return 0;
    }
    if (options.listInterfaces) {
        std::fputs(InterfaceListText(LocalIPv4Addresses()).c_str(), stdout);
        return 0;
    }
    std::string error;
    if (!ResolveInterfaceOption(options, LocalIPv4Addresses(), error)) {
        std::fprintf(stderr, "halvern: %s\n", error.c_str());
        return 2;
    }
    // Qt would abort without a display; this says so before any Qt object exists.
    if (!options.headless) {
        if (auto reason = MissingDisplayReason([](const char* name) { return std::getenv(name); })) {
            std::fprintf(stderr, "halvern: %s\n", reason->c_str());
            return 2;
        }
    }
    CMainApp app;
    app.SetWindowWatch(watch);
    return app.InitInstance(options);
}
