// Stateless accessor of the protocol catalogue file "Resource/ProtocolFile.txt".
#pragma once

#include <string>

#include "ProtocolEntry.h"

class CProtocolCatalog {
public:
    CProtocolCatalog();
    // A catalogue at another path (tests, the install step).
    explicit CProtocolCatalog(std::string path);
    virtual ~CProtocolCatalog();

    ProtocolEntry GetEntry(const std::string& section) const;
    void SetEntry(const std::string& section, const ProtocolEntry& entry) const;

    std::string GetName(int protocol) const;
    std::string GetDescription(int protocol) const;
    std::string GetDll(int protocol) const;
    std::string GetRfc(int protocol) const;
    std::string GetUrl(int protocol) const;

    static constexpr const char* kDefaultPath = "Resource/ProtocolFile.txt";

private:
    std::string m_path;
};
