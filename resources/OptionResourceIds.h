// Numbers of the options dialog's templates, its controls and those of its six pages.
#pragma once

namespace OptionId {

// Dialog templates.
inline constexpr int kDnsPage = 102;
inline constexpr int kFilterPage = 103;
inline constexpr int kGeneralPage = 104;
inline constexpr int kInterfacePage = 105;
inline constexpr int kOptionsDialog = 106;
// 107 is left out because the main window has it in ResourceId. FindDialogTemplate searches both
// sets, so a new template number must be free in both.
inline constexpr int kProtocolPage = 108;
inline constexpr int kTrafficTypesPage = 110;

// Shared by many controls, so it cannot serve to look up one of them.
inline constexpr int kNoId = -1;  // labels, group boxes and lines

// The options dialog.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
// One below the first menu command, 32771 (kAutoStart), so the next number up is already taken.
inline constexpr int kApply = 32770;
inline constexpr int kPageFrame = 1010;
inline constexpr int kBanner = 1011;
inline constexpr int kPageTree = 1030;

// DNS page.
inline constexpr int kDnsBrowse = 1001;
// Control ids are unique only within one page: 1004 is also kFilterSourceIp. Look an id up in its
// own page's template.
inline constexpr int kDnsResolve = 1004;
inline constexpr int kDnsCaching = 1006;
inline constexpr int kDnsFile = 1015;

// Filter page.
inline constexpr int kFilterSourceIp = 1004;
inline constexpr int kFilterSourcePort = 1005;
inline constexpr int kFilterDestinationIp = 1006;
inline constexpr int kFilterDestinationPort = 1007;
inline constexpr int kFilterText = 1009;
inline constexpr int kFilterAdd = 1016;
inline constexpr int kFilterDelete = 1017;
inline constexpr int kFilterRemoveAll = 1018;
inline constexpr int kFilterTextDrop = 1019;
inline constexpr int kFilterSourceIpDrop = 1020;
inline constexpr int kFilterSourcePortDrop = 1022;
inline constexpr int kFilterEditor = 1023;
inline constexpr int kFilterDestinationIpDrop = 1024;
// Also the number of kProtocolList on the protocol page.
inline constexpr int kFilterProtocol = 1025;
inline constexpr int kFilterDestinationPortDrop = 1026;
inline constexpr int kFilterProtocolDrop = 1027;

// General page.
inline constexpr int kGeneralBrowse = 1002;
inline constexpr int kGeneralTempFiles = 1007;
// The same number as kFilterRemoveAll, 1018, on the filter page.
inline constexpr int kGeneralLogFile = 1018;
inline constexpr int kGeneralMaxSize = 1021;

// Interface page.
inline constexpr int kInterfaceAddresses = 1009;
inline constexpr int kInterfaceInfo = 1012;

// Protocol page.
inline constexpr int kProtocolSelectDll = 1003;
inline constexpr int kProtocolWindowsList = 1008;
inline constexpr int kProtocolCellEdit = 1013;
inline constexpr int kProtocolList = 1025;

// Traffic types page.
inline constexpr int kTrafficInfo = 1024;
inline constexpr int kTrafficIgmp = 1027;
// The first button on the page, yet numbered after kTrafficIgmp. An id minus 1027 therefore does
// not give a button's position.
inline constexpr int kTrafficAll = 1028;
inline constexpr int kTrafficMulticast = 1029;

}  // namespace OptionId
