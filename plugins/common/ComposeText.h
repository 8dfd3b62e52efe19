// The plug-ins' texts put together from literal parts and decimal numbers, without printf's format parsing.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

inline void AppendPart(std::string& text, std::string_view part)
{
    text.append(part);
}

inline void AppendPart(std::string& text, std::uint32_t number)
{
    char digits[10];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    (void)error;  // ten digits hold every 32-bit number
    text.append(digits, end);
}

// The parts one after the other: texts as they are, numbers in decimal.
template <typename... Parts>
std::string ComposeText(const Parts&... parts)
{
    std::string text;
    text.reserve(128);
    (AppendPart(text, parts), ...);
    return text;
}
