// The six rule files of Resource/Filter that decide which datagrams are listed.
#pragma once

#include <string>
#include <string_view>

// The decoded texts the five field files are compared with (dotted addresses, decimal numbers).
struct FilterFields {
    std::string protocolNumber;
    std::string source;
    std::string sourcePort;
    std::string destination;
    std::string destinationPort;
};

// The folder of the rule files, relative to the working directory.
inline constexpr const char* kFilterFolder = "Resource/Filter/";

// Each byte as two uppercase hexadecimal digits, no separators: "GET" gives "474554".
std::string HexText(std::string_view bytes);

// 1 when Resource/Filter/<fileName> has no value lines or lists fieldText exactly; 0 when it
// lists other values only or cannot be opened.
int CheckRuleFile(const std::string& fileName, const std::string& fieldText);

// True when every field file passes (checked in order, stopping at the first failure) and
// text.txt is missing, has no values, or has a value whose bytes occur in the datagram.
bool ApplyFilter(const FilterFields& fields, std::string_view datagram);
