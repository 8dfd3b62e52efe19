// Runs the parser plug-in that the catalogue names for a datagram's protocol, keeping unchanged plug-ins loaded.
#pragma once

#include <sys/types.h>

#include <array>
#include <ctime>
#include <map>
#include <string>

#include "CProtocolCatalog.h"
#include "ParserApi.h"

class CPacket;

class PluginHost {
public:
    explicit PluginHost(CProtocolCatalog catalog = CProtocolCatalog());
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Calls Parser of the plug-in named by the catalogue's "DLL" text for byte 9 of the datagram:
    // its summary and detail replace the packet's texts. A failing call sets both texts to the
    // error text and accepts the datagram. Without a loadable plug-in that has Parser the
    // packet stays as it is.
    void RunParserPlugin(CPacket& packet, const WSABUF& datagram);

    static constexpr const char* kErrorText = "error while processing dll function";

private:
    // What identifies one version of a file on disk.
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const FileStamp& other) const;
    };
    struct LoadedPlugin {
        void* handle = nullptr;
        ParserFunction parser = nullptr;
        std::string resolvedPath;  // the file the loader found, checked at every use
        FileStamp stamp;
        bool checkable = false;  // false: the image may not match the file on disk, so it is used once
    };

    // The plug-in for a "DLL" text: kept while its file is unchanged, loaded again otherwise.
    // Null when it cannot be loaded or has no Parser.
    LoadedPlugin* PluginFor(const std::string& dllText);
    // Remembers the protocol's current text and unloads a text that no protocol names any more.
    void NoteText(int protocol, const std::string& dllText);
    // Loads dllText and finds Parser; nothing is kept when either fails.
    bool Load(const std::string& dllText, LoadedPlugin& plugin);
    // Unloads dllText's plug-in and every other one loaded from the same file.
    void UnloadFile(const std::string& dllText);
    static bool StampOf(const std::string& path, FileStamp& stamp);

    CProtocolCatalog m_catalog;
    std::map<std::string, LoadedPlugin> m_loaded;  // by "DLL" text
    std::array<std::string, 256> m_textOf;         // the last "DLL" text seen for each protocol
};
