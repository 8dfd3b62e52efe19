// The string table: texts the program loads by number.
#pragma once

#include <string>

// The text of string resource id, or empty when there is none.
std::string LoadResourceString(int id);
