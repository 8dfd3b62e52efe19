// DescribeBytes: a view of a string's bytes, as the temporary store takes them.
#pragma once

#include <string>

#include "parser_api/Datagram.h"

inline Datagram DescribeBytes(const std::string& bytes)
{
    return Datagram(std::string_view(bytes));
}
