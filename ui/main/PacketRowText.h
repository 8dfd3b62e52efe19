// Texts built from a packet row: its protocol number, the copied line and the context menu's items.
#pragma once

#include <array>
#include <string>

using RowColumns = std::array<std::string, 6>;

// The number after the last "/" of the "Prt./Num." text (the whole text when there is none), read
// the way atoi reads: leading blanks, optional sign, digits up to the first non-digit; 0 for none.
int ProtocolNumberOfColumn(const std::string& protocolText);

// "Packet Num.(%s), Time/Date(%s), Prt./Num.(%s), Src. IP(%s), Dst. IP(%s), Other(%s)".
std::string CopyLine(const RowColumns& columns);

struct ContextMenuTexts {
    std::string rfcText;
    bool rfcEnabled = false;
    std::string urlText;
    bool urlEnabled = false;
};

// The texts of the Protocol submenu's RFC and URL items for a catalogue entry.
ContextMenuTexts BuildContextMenuTexts(const std::string& description, const std::string& rfc,
                                       const std::string& url);

// The status bar's line when Open finds no bytes for the row numbered numberText: "Row N: its
// bytes are no longer held (temporary files off, cleared or purged)".
std::string NotHeldText(const std::string& numberText);
