// The protocol steps of packet processing as the program runs them: catalogue names, decoders, plug-ins.
#pragma once

#include <memory>

#include "packet/ProtocolStage.h"

// A stage over the working directory's catalogue, the built-in decoders and the plug-in host.
// One per receive thread; it may keep plug-ins loaded between datagrams. Plug-ins run in the
// plug-in runner beside the program when it is installed there, else in this process.
std::unique_ptr<ProtocolStage> MakeDefaultProtocolStage();
