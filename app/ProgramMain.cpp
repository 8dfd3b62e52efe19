// Reads the command line and hands the run to the application object.
#include "ProgramMain.h"

#include <cstdio>
#include <string>
#include <vector>

#include "CMainApp.h"
#include "CommandLine.h"

int ProgramMain(int argc, char** argv, const WindowWatchFactory& watch)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandLineResult parsed = ParseCommandLine(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "halvern: %s\n", parsed.error.c_str());
        return 2;
    }
    const CommandLine& options = *parsed.options;
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("halvern %s\n", HALVERN_VERSION);
        return 0;
    }
    CMainApp app;
    app.SetWindowWatch(watch);
    return app.InitInstance(options);
}
