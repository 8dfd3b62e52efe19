// Readable names for the cases of parameterized tests, so that ctest lists each case by what it holds.
#pragma once

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

// "N_text": the case's index (which keeps names unique) and its text with every run of characters
// a test name cannot hold turned into one '_', cut after 40 characters ("Empty" for no text).
inline std::string ParamName(std::size_t index, std::string_view text)
{
    std::string name;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80)
            name += c;
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    if (name.size() > 40)
        name = name.substr(0, 40) + "_" + std::to_string(text.size()) + "chars";
    return std::to_string(index) + "_" + (name.empty() ? std::string("Empty") : name);
}
