// Fuzz target for the text rule's search and the terminal escaping: the search agrees with a value-by-value search, and escaped text holds no control.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "packet/TerminalText.h"
#include "packet/TextSearch.h"

namespace {

// The input is values separated by LF, then a NUL byte, then the text.
void SplitInput(std::string_view input, std::vector<std::string>& values, std::string_view& text)
{
    const std::size_t split = input.find('\0');
    std::string_view list = input.substr(0, split);
    text = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        values.emplace_back(list.substr(0, end));
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
}

// Whether escaped holds a C0 control, DEL, a C1 control or a byte that is not valid UTF-8.
bool HoldsUnsafeByte(std::string_view escaped)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(escaped.data());
    for (std::size_t i = 0; i < escaped.size();) {
        const unsigned char byte = bytes[i];
        if (byte < 0x20 || byte == 0x7F)
            return true;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        if (length == 0 || byte > 0xF4 || i + length > escaped.size())
            return true;
        std::uint32_t point = byte & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return true;
            point = point << 6 | (bytes[i + k] & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF) || point < 0xA0)
            return true;
        i += length;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> values;
    std::string_view text;
    SplitInput(input, values, text);
    bool naive = false;
    for (const std::string& value : values)
        naive = naive || text.find(value) != std::string_view::npos;
    if (TextSearch(values).FindsAny(text) != naive)
        std::abort();

    std::string escaped;
    AppendEscaped(escaped, input);
    if (HoldsUnsafeByte(escaped))
        std::abort();
    return 0;
}
