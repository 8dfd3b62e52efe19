// The Option menu's commands: the page each one asks for, and the run of the options dialog.
#pragma once

#include <functional>
#include <string>

#include "ui/options/CInterfaceDlg.h"
#include "ui/main/CaptureCommands.h"
#include "ui/options/FileChooser.h"
#include "platform/SocketInfo.h"

class QWidget;
class PacketStore;

// What the pages need from the window: the packet folder, the catalogue, and where their inputs come from.
struct OptionServices {
    PacketStore* packetStore = nullptr;
    std::string catalogPath;  // empty: the default catalogue
    FileChooser chooseFile = ChooseFileWithDialog;
    InterfaceSources interfaces = InterfaceSources::System();
    std::function<SocketInfo()> socketInfo;  // null: the system's
};

// The page class name an Option command asks for ("" for "&Option...", which keeps any pending
// request); null for any other command.
const char* RequestedOptionsPage(int commandId);

// "&Option...": builds the dialog and its six pages, hands the Interface and Traffic types pages
// the capture parameters, opens it at the requested page (which is then forgotten) and runs it.
// On any result but Cancel the parameters are copied back and true is returned.
bool RunOptionsDialog(QWidget* parent, const OptionServices& services, std::string& requestedPage,
                      CaptureParameters& parameters);
