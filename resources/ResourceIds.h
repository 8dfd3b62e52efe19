// Numbers of the dialog templates, menus, strings, icon, commands and controls, used throughout by number.
#pragma once

namespace ResourceId {

// Dialog templates, menus, strings and the icon.
inline constexpr int kAboutDialog = 101;
inline constexpr int kMainDialog = 107;
inline constexpr int kHexMenu = 10;
inline constexpr int kMainMenu = 501;
inline constexpr int kListContextMenu = 502;
inline constexpr int kTrayMenu = 503;
inline constexpr int kAppIcon = 500;
inline constexpr int kAboutMenuString = 11;

// Controls of the About box: its three links.
inline constexpr int kMailLink = 1000;
inline constexpr int kWebLink = 1001;
inline constexpr int kIrcLink = 1002;

// Controls of the main window.
inline constexpr int kHexView = 1019;
inline constexpr int kPacketList = 1026;

// File, List and Log commands.
inline constexpr int kAutoStart = 32771;
inline constexpr int kExit = 32772;
inline constexpr int kStart = 32773;
inline constexpr int kStop = 32774;
inline constexpr int kAutoScroll = 32775;
inline constexpr int kClear = 32776;
inline constexpr int kLogDelete = 32777;
inline constexpr int kLogging = 32778;
inline constexpr int kLogShow = 32779;

// Option commands.
inline constexpr int kOptionDns = 32780;
inline constexpr int kOptionFilter = 32781;
inline constexpr int kOptionGeneral = 32782;
inline constexpr int kOptionDialog = 32783;
inline constexpr int kOptionProtocol = 32784;
inline constexpr int kOptionInterface = 32785;
inline constexpr int kOptionTrafficTypes = 32786;

// Context menu of the packet list.
inline constexpr int kCopy = 32787;
inline constexpr int kOpen = 32788;
inline constexpr int kResolve = 32789;
inline constexpr int kRfc = 40001;
inline constexpr int kUrl = 40002;

// Tray menu.
inline constexpr int kTrayAlwaysOnTop = 32790;
inline constexpr int kTrayExit = 32791;
inline constexpr int kTrayMaximize = 32792;
inline constexpr int kTrayMinimize = 32793;
inline constexpr int kTrayRestore = 32794;

// Window and Help commands.
inline constexpr int kAlwaysOnTop = 32795;
inline constexpr int kIconize = 32796;
inline constexpr int kMaximize = 32797;
inline constexpr int kMinimize = 32798;
inline constexpr int kRestore = 32799;
inline constexpr int kTransparent = 32800;
inline constexpr int kMirc = 40003;
inline constexpr int kAbout = 40004;
inline constexpr int kHelpContents = 40006;
inline constexpr int kWeb = 40007;
inline constexpr int kIrc = 40008;
inline constexpr int kMail = 40009;
inline constexpr int kSaveAs = 40010;
inline constexpr int kStatistics = 40020;

// The system menu's About item.
inline constexpr int kAboutSystemCommand = 12;

// The hex view's context menu: the standard edit commands.
inline constexpr int kEditClear = 57632;
inline constexpr int kEditCopy = 57634;
inline constexpr int kEditCut = 57635;
inline constexpr int kEditPaste = 57637;
inline constexpr int kEditSelectAll = 57642;
inline constexpr int kEditUndo = 57643;

}  // namespace ResourceId
