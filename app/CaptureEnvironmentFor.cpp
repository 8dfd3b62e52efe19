// Fills the capture environment from the command line and the program's own parts.
#include "app/CaptureEnvironmentFor.h"

#include "platform/CaptureHelperClient.h"
#include "protocols/DefaultProtocolStage.h"

// Gathers what the capture of one run needs into a single value, tying listener to the messages
// the protocol stage sends; the callers add the file writer afterwards.
CaptureEnvironment CaptureEnvironmentFor(const CommandLine& options, PacketStore& temp,
                                         std::shared_ptr<AsyncNameResolver> names, RunMessages::Listener listener)
{
    CaptureEnvironment environment;
    environment.packetStore = &temp;
    environment.replayFile = options.replayFile;
    environment.noNameResolution = options.noNameResolution;
    environment.names = std::move(names);
    environment.captureHelper = CaptureHelperPath();
    environment.messages = std::make_shared<RunMessages>(std::move(listener));
    // The callback and the stage each hold a shared pointer to the messages, so neither depends on
    // environment staying alive.
    environment.makeStage = [messages = environment.messages] {
        return MakeDefaultProtocolStage([messages](const std::string& text) { messages->Say(text); });
    };
    return environment;
}
