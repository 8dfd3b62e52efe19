// The capture environment of a run, the same for the window and the headless run.
#pragma once

#include <memory>

#include "capture/CCaptureEngine.h"
#include "capture/RunMessages.h"
#include "app/CommandLine.h"

class AsyncNameResolver;
class PacketStore;

// What every capture engine of a run gets: the temporary store, the replay file, the name lookups,
// the capture helper, the protocol steps and the run's messages, which listener hears as they come.
CaptureEnvironment CaptureEnvironmentFor(const CommandLine& options, PacketStore& temp,
                                         std::shared_ptr<AsyncNameResolver> names,
                                         RunMessages::Listener listener = nullptr);
