// Assembles the options dialog for the Option menu and takes the capture parameters back after it.
#include "ui/main/OptionCommands.h"

#include "ui/options/CDnsOptDlg.h"
#include "ui/options/CFilterDlg.h"
#include "ui/options/CGeneralOptDlg.h"
#include "ui/options/COptionDlg.h"
#include "ui/options/CProtocolOptDlg.h"
#include "ui/options/CTrafficTypesDlg.h"
#include "resources/ResourceIds.h"

// Maps Option menu commands to page names and runs the modal options dialog over its six pages.
// The names, apart from the general page's, are the ones RunOptionsDialog compares with
// requestedPage to choose its start page. The capture parameters are loaded into the Interface and
// Traffic Types pages before the dialog runs, and those two pages are read back after it.
const char* RequestedOptionsPage(int commandId)
{
    switch (commandId) {
    case ResourceId::kOptionDialog:
        return "";
    case ResourceId::kOptionDns:
        return "CDnsOptDlg";
    case ResourceId::kOptionFilter:
        return "CFilterDlg";
    case ResourceId::kOptionGeneral:
        return "CGeneralOptDlg";
    case ResourceId::kOptionInterface:
        return "CInterfaceDlg";
    case ResourceId::kOptionProtocol:
        return "CProtocolOptDlg";
    case ResourceId::kOptionTrafficTypes:
        return "CTrafficTypesDlg";
    default:
        return nullptr;
    }
}

bool RunOptionsDialog(QWidget* parent, const OptionServices& services, std::string& requestedPage,
                      CaptureParameters& parameters)
{
    // The pages outlive the dialog, which only borrows them.
    CGeneralOptDlg general(services.packetStore, nullptr, services.chooseFile);
    CInterfaceDlg interfacePage(nullptr, services.interfaces);
    CDnsOptDlg dns(nullptr, services.chooseFile);
    CFilterDlg filter;
    CTrafficTypesDlg traffic(nullptr, services.socketInfo);
    CProtocolOptDlg protocol(nullptr, services.catalogPath, services.chooseFile);

    // Declared after the pages, so it is destroyed before them: locals go in reverse order of
    // declaration.
    COptionDlg dialog(parent);
    dialog.AddPage(&general, QStringLiteral("General"));
    dialog.AddPage(&interfacePage, QStringLiteral("Interface"));
    dialog.AddPage(&dns, QStringLiteral("DNS"));
    dialog.AddPage(&filter, QStringLiteral("Filter"));
    dialog.AddPage(&traffic, QStringLiteral("Traffic Types"));
    dialog.AddPage(&protocol, QStringLiteral("Protocol"));
    interfacePage.SelectedIndex = parameters.interfaceIndex;
    traffic.ReceiveMode = parameters.receiveMode;
    traffic.SocketProtocol = parameters.socketProtocol;

    dialog.SetTitle(QStringLiteral("Option ..."));
    dialog.SetBannerText(QStringLiteral("Halvern"));
    if (!requestedPage.empty()) {
        // "CGeneralOptDlg" is not compared: General is the first page anyway.
        const std::pair<const char*, COptionSubDlg*> pages[] = {{"CInterfaceDlg", &interfacePage},
                                                                {"CDnsOptDlg", &dns},
                                                                {"CFilterDlg", &filter},
                                                                {"CTrafficTypesDlg", &traffic},
                                                                {"CProtocolOptDlg", &protocol}};
        // A name that matches no entry sets no start page, and the dialog then opens as it would
        // without a request.
        for (const auto& [name, page] : pages)
            if (requestedPage == name)
                dialog.SetStartPage(page);
    }
    // Emptied before the dialog runs, so a request serves one opening even when the user cancels
    // it.
    requestedPage.clear();

    // Leaving here on Cancel skips the copies below, so the caller's parameters keep the values
    // they had.
    if (dialog.DoModal() == COptionDlg::kIdCancel)
        return false;
    parameters.socketProtocol = traffic.SocketProtocol;
    parameters.receiveMode = traffic.ReceiveMode;
    parameters.interfaceIndex = interfacePage.SelectedIndex;
    return true;
}
