// Fills the capture environment from the command line and the program's own parts.
#include "app/CaptureEnvironmentFor.h"

#include "platform/CaptureHelperClient.h"
#include "protocols/DefaultProtocolStage.h"

CaptureEnvironment CaptureEnvironmentFor(const CommandLine& options, TempFolder& temp,
                                         std::shared_ptr<AsyncNameResolver> names)
{
    CaptureEnvironment environment;
    environment.tempFolder = &temp;
    environment.replayFile = options.replayFile;
    environment.noNameResolution = options.noNameResolution;
    environment.names = std::move(names);
    environment.captureHelper = CaptureHelperPath();
    environment.makeStage = [] { return MakeDefaultProtocolStage(); };
    return environment;
}
