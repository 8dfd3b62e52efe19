// The choices the window remembers between starts, each under a settings key of its own.
#pragma once

#include <string>
#include <vector>

#include "platform/LocalAddresses.h"
#include "ui/main/CaptureCommands.h"

class CSettingsStore;

namespace StoredKey {
inline constexpr const char* kInterface = "CaptureInterface";      // dotted address of the Interface page's choice
inline constexpr const char* kReceiveMode = "ReceiveMode";         // Traffic Types: the receive mode, decimal
inline constexpr const char* kSocketProtocol = "SocketProtocol";   // Traffic Types: the socket protocol, decimal
inline constexpr const char* kWindowGeometry = "WindowGeometry";   // QWidget::saveGeometry, base64
inline constexpr const char* kColumnWidths = "ListColumnWidths";   // the list's column widths, comma separated
}  // namespace StoredKey

// Stores the Interface and Traffic Types choices; the interface as its address in addresses, so a
// change of the list's order between starts still finds it.
void SaveCaptureChoices(const CaptureParameters& parameters, const std::vector<LocalAddress>& addresses,
                        const CSettingsStore& store);
// Takes the stored choices into parameters: the traffic types when stored as numbers, the interface
// (unless keepInterface, as with --interface) when its address is still in addresses.
void LoadCaptureChoices(CaptureParameters& parameters, const std::vector<LocalAddress>& addresses,
                        const CSettingsStore& store, bool keepInterface);

// "50,120,100" and back; the parse gives nothing unless the text holds exactly count widths, each
// between 1 and 100000.
std::string ColumnWidthsText(const std::vector<int>& widths);
std::vector<int> ParseColumnWidths(const std::string& text, int count);
