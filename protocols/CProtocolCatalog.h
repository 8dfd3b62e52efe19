// Stateless accessor of the protocol catalogue file "Resource/ProtocolFile.txt".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "protocols/ProtocolEntry.h"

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
    // GetDll without a copy, for a caller that asks for every datagram: whether a plug-in file
    // may be used is looked at again once now is a second past the last look. Valid until this
    // thread next asks the catalogue for a Name or DLL text.
    std::string_view GetDllView(int protocol, std::chrono::steady_clock::time_point now) const;
    std::string GetRfc(int protocol) const;
    std::string GetUrl(int protocol) const;

    static constexpr const char* kDefaultPath = "Resource/ProtocolFile.txt";

private:
    // One key of a section (the getters pass the "%d" form of their number); empty for a section name that is not the "%d" form of 0 to 255.
    std::string ReadKey(const std::string& section, std::string_view key) const;
    // Name (or, with dll, DLL) of a protocol number, kept per thread for the document last read.
    const std::string& IndexedKey(int protocol, bool dll, std::chrono::steady_clock::time_point now) const;

    std::string m_path;
};
