// Formats the adapter information and the socket library information as the pages show them.
#include "ui/options/OptionTexts.h"

#include <algorithm>
#include <cstdio>

namespace {

// Builds the multi-line information texts from plain values, with tabs between label and value and
// CR LF between lines. Format is the base of the others: it measures the result with one snprintf
// call and fills a string of that size with a second. AdapterInfoText also uses
// HardwareAddressText for its first line.
std::string Format(const char* format, auto... values)
{
    const int length = std::snprintf(nullptr, 0, format, values...);
    // snprintf returns a negative length on failure, which becomes an empty string here.
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

}  // namespace

std::string HardwareAddressText(const std::vector<std::uint8_t>& bytes)
{
    std::string text;
    // The bytes 0x0A and 0x1F give "0A - 1F"; no bytes give an empty text.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        text = Format("%s%s%.2X", text.c_str(), i == 0 ? "" : " - ", static_cast<unsigned>(bytes[i]));
    return text;
}

std::optional<std::string> AdapterInfoText(const std::vector<Adapter>& adapters, const std::string& chosen)
{
    std::optional<std::string> shown;
    for (const Adapter& adapter : adapters) {
        std::string text = Format("MAC Address:\t%s\r\nAdapter:\t\t%s\r\n", HardwareAddressText(adapter.hardwareAddress).c_str(),
                                  adapter.description.c_str());
        for (const AdapterAddress& entry : adapter.addresses) {
            // The text so far is wrapped into the new one, so an adapter's second address block
            // follows its first.
            text = Format("%s\r\n%s\r\n%s\r\n%s\r\n%s\r\n", text.c_str(), Format("Index:\t\t%d", adapter.index).c_str(),
                          Format("Context:\t\t%d", entry.context).c_str(),
                          Format("IP Address:\t%s", entry.address.c_str()).c_str(),
                          Format("SubNet Mask:\t%s", entry.mask.c_str()).c_str());
            // Copies the text as it stands, so blocks added later for this adapter are not in it.
            if (entry.address == chosen)
                shown = text;
        }
    }
    return shown;
}

std::string WinsockInfoText(const SocketInfo& info)
{
    // The low byte is printed before the dot and the bits above it after: 0x0102 shows as 2.1.
    return Format("Version:\t\t%d.%d\r\nHighest Version:\t%d.%d\r\nDescription:\t%s\r\nSystem Status:\t%s\r\n"
                  "Max Sockets:\t%d\r\nMax UDP size:\t%d\r\nVendor Info:\t%s",
                  info.version & 0xFF, info.version >> 8, info.highVersion & 0xFF, info.highVersion >> 8,
                  info.description.c_str(), info.systemStatus.c_str(), static_cast<int>(info.maxSockets),
                  static_cast<int>(info.maxUdpDg), "Not Available");
}
