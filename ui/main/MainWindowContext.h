// What the application hands the main window: shared services, the engine's environment, exit hooks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QUrl>

#include "capture/CCaptureEngine.h"
#include "ui/main/CaptureControl.h"
#include "ui/main/SaveAsCommand.h"

class RowSink;
class Resolver;
class PacketStore;

struct MainWindowContext {
    PacketStore* packetStore = nullptr;  // the temporary packet store; null: Open and Clear skip files
    Resolver* resolver = nullptr;      // Resolve's lookups; null: the system resolver
    // Given to every engine; its replayFile, when set, makes the window fill from that file.
    CaptureEnvironment environment;
    // Makes an engine writing to the window's rows (the application passes EngineCaptureFactory of
    // environment); null: the window has no engine and never captures.
    std::function<std::unique_ptr<CaptureControl>(RowSink& rows)> makeEngine;
    // Ends the process at once with the status (File > Exit); null: ends the event loop with it.
    std::function<void(int status)> exitProcess;
    // Hands a URL to the desktop and says whether something took it; null: the desktop, else
    // xdg-open (as the About box's links). A URL nothing took beeps.
    std::function<bool(const QUrl& url)> openUrl;
    // The beep of a link that could not be opened; null: QApplication::beep.
    std::function<void()> beep;
    // Asks File > Save As for its file; null: the native save dialog.
    SaveFileChooser chooseSaveFile;
    // The starting choice of the Interface page (--interface): a position in the address list.
    int interfaceIndex = 0;
    // interfaceIndex was given (--interface): the stored Interface choice is not taken at start.
    bool interfaceGiven = false;
    // The protocol catalogue file; empty: the default "Resource/ProtocolFile.txt".
    std::string catalogPath;
};
