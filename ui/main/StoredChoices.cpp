// Reading and writing the remembered capture choices and column widths.
#include "ui/main/StoredChoices.h"

#include <charconv>

#include "settings/CSettingsStore.h"

namespace {

// The whole text must be a number that fits the type: "12x", " 12" and "" fail. A failed parse can
// still change value ("12x" leaves 12 in it), so callers parse into a local and use it only on
// success.
template <typename Number>
bool ParseNumber(const std::string& text, Number& value)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && at == end && !text.empty();
}

}  // namespace

void SaveCaptureChoices(const CaptureParameters& parameters, const std::vector<LocalAddress>& addresses,
                        const CSettingsStore& store)
{
    // An index outside the list stores no address, and the one stored earlier stays.
    if (parameters.interfaceIndex >= 0 && static_cast<std::size_t>(parameters.interfaceIndex) < addresses.size())
        store.SetString(SettingKey::kCaptureInterface,
                        DottedAddress(addresses[static_cast<std::size_t>(parameters.interfaceIndex)].address));
    store.SetString(SettingKey::kReceiveMode, std::to_string(parameters.receiveMode));
    store.SetString(SettingKey::kSocketProtocol, std::to_string(parameters.socketProtocol));
}

void LoadCaptureChoices(CaptureParameters& parameters, const std::vector<LocalAddress>& addresses,
                        const CSettingsStore& store, bool keepInterface)
{
    // Parsed as unsigned, so a stored "-1" is rejected and receiveMode keeps its value.
    std::uint32_t mode = 0;
    if (ParseNumber(store.GetString(SettingKey::kReceiveMode), mode))
        parameters.receiveMode = mode;
    int protocol = 0;
    if (ParseNumber(store.GetString(SettingKey::kSocketProtocol), protocol))
        parameters.socketProtocol = protocol;
    if (keepInterface)
        return;
    const std::string address = store.GetString(SettingKey::kCaptureInterface);
    // The first equal address wins. When none matches, interfaceIndex keeps the value it came
    // with.
    for (std::size_t i = 0; i < addresses.size(); ++i)
        if (DottedAddress(addresses[i].address) == address) {
            parameters.interfaceIndex = static_cast<int>(i);
            return;
        }
}

std::string ColumnWidthsText(const std::vector<int>& widths)
{
    std::string text;
    for (const int width : widths) {
        if (!text.empty())
            text += ',';
        text += std::to_string(width);
    }
    return text;
}

std::vector<int> ParseColumnWidths(const std::string& text, int count)
{
    std::vector<int> widths;
    std::size_t from = 0;
    // The test is <= so that an empty text, or the empty piece after a trailing comma, is still
    // parsed and rejected: "50," gives nothing. For "50,120" from goes 0, 3, 7 and the loop ends
    // past size 6.
    while (from <= text.size()) {
        std::size_t comma = text.find(',', from);
        if (comma == std::string::npos)
            comma = text.size();
        int width = 0;
        // One bad width discards the whole text, so the caller gets either a full set or an empty
        // vector.
        if (!ParseNumber(text.substr(from, comma - from), width) || width < 1 || width > 100000)
            return {};
        widths.push_back(width);
        from = comma + 1;
    }
    // A text stored for another number of columns is refused, as its widths could not be matched
    // to the columns.
    if (static_cast<int>(widths.size()) != count)
        return {};
    return widths;
}
