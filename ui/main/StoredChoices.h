// The choices the window remembers between starts, each under a settings key of its own.
#pragma once

#include <string>
#include <vector>

#include "platform/LocalAddresses.h"
#include "settings/SettingKeys.h"
#include "ui/main/CaptureCommands.h"

class CSettingsStore;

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
