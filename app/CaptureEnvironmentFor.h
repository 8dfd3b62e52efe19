// The capture environment of a run, the same for the window and the headless run.
#pragma once

#include <memory>

#include "capture/CCaptureEngine.h"
#include "app/CommandLine.h"

class AsyncNameResolver;
class TempFolder;

// What every capture engine of a run gets: the temporary store, the replay file, the name lookups,
// the capture helper and the protocol steps.
CaptureEnvironment CaptureEnvironmentFor(const CommandLine& options, TempFolder& temp,
                                         std::shared_ptr<AsyncNameResolver> names);
