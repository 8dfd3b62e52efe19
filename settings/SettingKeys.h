// The names of the settings file's keys, each written once here.
#pragma once

namespace SettingKey {
// The window's flags (View and File menus).
inline constexpr const char* kAlwaysOnTop = "AlwaysOnTop";
inline constexpr const char* kAutoScroll = "AutoScroll";
inline constexpr const char* kAutoStart = "AutoStart";
inline constexpr const char* kLogging = "Logging";
inline constexpr const char* kTransparent = "Transparent";
// Name resolution (the DNS page).
inline constexpr const char* kAutoDNSResolve = "AutoDNSResolve";
inline constexpr const char* kUseDNSFile = "UseDNSFile";
inline constexpr const char* kDNSFileLocation = "DNSFileLocation";
// The packet log and the temporary packet store (the General page).
inline constexpr const char* kLogFileName = "LogFileName";
inline constexpr const char* kTempFile = "TempFile";
inline constexpr const char* kTempFileMaxSZ = "TempFileMaxSZ";
// The Protocol page: protocol names from the catalogue.
inline constexpr const char* kUseWindowsProtocol = "UseWindowsProtocol";
// The version whose defaults the file holds; another version writes the defaults again.
inline constexpr const char* kVersion = "Version";
// The choices the window remembers between starts.
inline constexpr const char* kCaptureInterface = "CaptureInterface";  // dotted address of the Interface page's choice
inline constexpr const char* kReceiveMode = "ReceiveMode";            // Traffic Types: the receive mode, decimal
inline constexpr const char* kSocketProtocol = "SocketProtocol";      // Traffic Types: the socket protocol, decimal
inline constexpr const char* kWindowGeometry = "WindowGeometry";      // QWidget::saveGeometry, base64
inline constexpr const char* kListColumnWidths = "ListColumnWidths";  // the list's column widths, comma separated
}  // namespace SettingKey
