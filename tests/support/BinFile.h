// BinFile: a file of the build's bin folder (programs, plug-ins and test plug-ins).
#pragma once

#include <string>

inline std::string BinFile(const std::string& name)
{
    return std::string(HALVERN_BIN_DIR) + "/" + name;
}
