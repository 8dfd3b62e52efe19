// The string table's entries.
#include "StringTable.h"

#include "ResourceIds.h"

std::string LoadResourceString(int id)
{
    switch (id) {
    case ResourceId::kAboutMenuString:
        return "&About Halvern...";
    default:
        return {};
    }
}
