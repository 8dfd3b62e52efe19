// The protocol steps of packet processing as the program runs them: catalogue names, decoders, plug-ins.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "packet/ProtocolStage.h"

// A stage over the working directory's catalogue, the built-in decoders and the plug-in caller.
// One per receive thread; it may keep plug-ins loaded between datagrams. Plug-ins run in the
// plug-in runner beside the program; when none can be had, in this process only while it has no
// root rights or capabilities. notice (null: standard error) is told why, once per stage, on the
// receive thread.
using PluginNotice = std::function<void(const std::string& text)>;
std::unique_ptr<ProtocolStage> MakeDefaultProtocolStage(PluginNotice notice = nullptr);
