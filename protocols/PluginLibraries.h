// The plug-in libraries loaded for the catalogue's "DLL" texts: kept while their files are unchanged, reloaded when replaced.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "parser_api/ParserApi.h"

// Used by the in-process host and by the plug-in runner alike; it needs only the loader.
class PluginLibraries {
public:
    enum class Lookup { Found, NoLibrary, NoParser };

    PluginLibraries() = default;
    ~PluginLibraries();
    PluginLibraries(const PluginLibraries&) = delete;
    PluginLibraries& operator=(const PluginLibraries&) = delete;

    // Notes that protocol now names dllText (a text no protocol names any more is unloaded) and
    // finds Parser of dllText's plug-in, loading it again when its file changed. parser is set
    // only when the result is Found. An empty text is NoLibrary.
    Lookup ParserFor(int protocol, const std::string& dllText, ParserFunction& parser);
    // After each call of a Parser that ParserFor found: drops a plug-in whose image may not
    // match its file, so the next datagram loads the file again.
    void CallDone(const std::string& dllText);
    // Datagrams that were all received before this call follow: each plug-in's file is compared
    // with its loaded image once for all of them rather than once per datagram. Without it, at
    // every ParserFor.
    void NewBatch() { ++m_batch; }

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
        std::uint64_t checkedInBatch = 0;  // the batch in which the file was last found unchanged
    };

    // The plug-in for a "DLL" text: kept while its file is unchanged, loaded again otherwise.
    Lookup PluginFor(const std::string& dllText, LoadedPlugin*& plugin);
    // Remembers the protocol's current text and unloads a text that no protocol names any more.
    void NoteText(int protocol, const std::string& dllText);
    // Loads dllText and finds Parser; nothing is kept when either fails.
    static Lookup Load(const std::string& dllText, LoadedPlugin& plugin);
    // Unloads dllText's plug-in and every other one loaded from the same file.
    void UnloadFile(const std::string& dllText);
    static bool StampOf(const std::string& path, FileStamp& stamp);

    std::map<std::string, LoadedPlugin> m_loaded;  // by "DLL" text
    std::array<std::string, 256> m_textOf;         // the last "DLL" text seen for each protocol
    std::uint64_t m_batch = 0;                     // 0: no batches, files are compared at every use
};
