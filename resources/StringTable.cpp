// The string table's entries.
#include "resources/StringTable.h"

#include "resources/ResourceIds.h"

// Maps an id to its fixed text through a switch; an id without a case gives an empty string.
std::string LoadResourceString(int id)
{
    switch (id) {
    case ResourceId::kAboutMenuString:
        return "&About Halvern...";
    default:
        return {};
    }
}
