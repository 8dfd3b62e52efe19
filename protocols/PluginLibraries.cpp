// PluginLibraries: dlopen of "DLL" texts, the lookup of Parser, and reloading of replaced files.
#include "protocols/PluginLibraries.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <utility>

bool PluginLibraries::FileStamp::operator==(const FileStamp& other) const
{
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

PluginLibraries::~PluginLibraries()
{
    for (auto& [text, plugin] : m_loaded)
        ::dlclose(plugin.handle);
}

bool PluginLibraries::StampOf(const std::string& path, FileStamp& stamp)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    stamp = FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    return true;
}

PluginLibraries::Lookup PluginLibraries::Load(const std::string& dllText, LoadedPlugin& plugin)
{
    // A text with a slash is a path the loader opens as it stands; its stamp is taken before the
    // load, so a file replaced while loading differs at the next use and is loaded again.
    const bool isPath = dllText.find('/') != std::string::npos;
    FileStamp before;
    if (isPath && !StampOf(dllText, before))
        return Lookup::NoLibrary;
    // A library that something else in the process still holds is not loaded from disk again:
    // the loader hands out the image it already has, which may be older than the file. Such a
    // plug-in is used for one datagram at a time, so the new file is loaded once the other
    // holder lets go.
    bool heldElsewhere = false;
    if (void* existing = ::dlopen(dllText.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        heldElsewhere = true;
        ::dlclose(existing);
    }
    void* handle = ::dlopen(dllText.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return Lookup::NoLibrary;
    void* symbol = ::dlsym(handle, "Parser");
    if (symbol == nullptr) {
        ::dlclose(handle);
        return Lookup::NoParser;
    }
    plugin.handle = handle;
    plugin.parser = reinterpret_cast<ParserFunction>(symbol);
    if (isPath) {
        plugin.resolvedPath = dllText;
        plugin.stamp = before;
        plugin.checkable = !heldElsewhere;
        return Lookup::Found;
    }
    // A bare name was found by the loader's search: ask it which file that was.
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr)
        plugin.resolvedPath = map->l_name;
    plugin.checkable = StampOf(plugin.resolvedPath, plugin.stamp) && !heldElsewhere;
    return Lookup::Found;
}

void PluginLibraries::UnloadFile(const std::string& dllText)
{
    auto it = m_loaded.find(dllText);
    if (it == m_loaded.end())
        return;
    // Other texts naming the same file share its loaded image; the loader unloads it (and loads
    // the new file) only once every handle on it is closed.
    const LoadedPlugin old = it->second;
    for (auto other = m_loaded.begin(); other != m_loaded.end();) {
        const bool sameFile = other->second.handle == old.handle ||
                              (old.checkable && other->second.checkable && other->second.stamp == old.stamp);
        if (sameFile) {
            ::dlclose(other->second.handle);
            other = m_loaded.erase(other);
        } else {
            ++other;
        }
    }
}

PluginLibraries::Lookup PluginLibraries::PluginFor(const std::string& dllText, LoadedPlugin*& plugin)
{
    auto it = m_loaded.find(dllText);
    if (it != m_loaded.end()) {
        LoadedPlugin& loaded = it->second;
        if (loaded.checkable && m_batch != 0 && loaded.checkedInBatch == m_batch) {
            plugin = &loaded;
            return Lookup::Found;
        }
        FileStamp now;
        if (loaded.checkable && StampOf(loaded.resolvedPath, now) && now == loaded.stamp) {
            loaded.checkedInBatch = m_batch;
            plugin = &loaded;
            return Lookup::Found;
        }
        UnloadFile(dllText);
    }
    LoadedPlugin loaded;
    const Lookup lookup = Load(dllText, loaded);
    if (lookup == Lookup::Found) {
        loaded.checkedInBatch = m_batch;
        plugin = &m_loaded.emplace(dllText, std::move(loaded)).first->second;
    }
    return lookup;
}

void PluginLibraries::NoteText(int protocol, const std::string& dllText)
{
    std::string& last = m_textOf[static_cast<std::size_t>(protocol) & 0xFF];
    if (last == dllText)
        return;
    std::string previous = std::exchange(last, dllText);
    for (const std::string& text : m_textOf)
        if (text == previous)
            return;
    UnloadFile(previous);
}

PluginLibraries::Lookup PluginLibraries::ParserFor(int protocol, const std::string& dllText, ParserFunction& parser)
{
    NoteText(protocol, dllText);
    if (dllText.empty())
        return Lookup::NoLibrary;
    LoadedPlugin* plugin = nullptr;
    const Lookup lookup = PluginFor(dllText, plugin);
    if (lookup == Lookup::Found)
        parser = plugin->parser;
    return lookup;
}

void PluginLibraries::CallDone(const std::string& dllText)
{
    auto it = m_loaded.find(dllText);
    if (it != m_loaded.end() && !it->second.checkable)
        UnloadFile(dllText);
}
