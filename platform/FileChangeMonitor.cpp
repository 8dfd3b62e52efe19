// inotify-backed change generations for cached files, with a safe fallback when watching fails.
#include "platform/FileChangeMonitor.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// IN_ONLYDIR is a flag rather than an event: it makes adding a watch fail for a path that is not a
// directory.
constexpr std::uint32_t kEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Set while the calling thread is inside a Batch.
thread_local bool t_inBatch = false;

// True at any depth below folder. The separator check keeps "ab/f" out of "a", while "a/b/f" is
// inside it. Paths must be non-empty, as Normalize() leaves them.
bool IsInside(const std::string& path, const std::string& folder)
{
    if (folder == ".")
        return path.front() != '/';
    if (folder == "/")
        return path.front() == '/';
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

FileChangeMonitor& FileChangeMonitor::Shared()
{
    // Never destroyed: threads still blocked in a name lookup at exit may use it afterwards.
    static FileChangeMonitor* monitor = new FileChangeMonitor;
    return *monitor;
}

// Non-blocking, so PollLocked() can read until the queue is empty. If inotify is unavailable, m_fd
// stays negative and lookups return a new generation each time.
FileChangeMonitor::FileChangeMonitor() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileChangeMonitor::~FileChangeMonitor()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Gives one spelling per path, since the maps compare text: "a//./b/" becomes "a/b" and "" becomes
// ".". A ".." is kept, because dropping it with the part before it could name another file when
// that part is a symlink.
std::string FileChangeMonitor::Normalize(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t pos = 0;
    // The bound includes path.size() so that a trailing slash or an empty path ends in one last
    // empty part, which is dropped.
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(pos, slash - pos);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        pos = slash + 1;
    }
    std::string out = !path.empty() && path.front() == '/' ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

// Expects a normalized path: "f" gives ".", "/f" gives "/", "a/b/f" gives "a/b".
std::string FileChangeMonitor::FolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// Needs m_mutex held. A failure is not remembered, so the next lookup tries again.
bool FileChangeMonitor::EnsureWatched(const std::string& folder)
{
    if (m_folders.count(folder))
        return true;
    int watch = ::inotify_add_watch(m_fd, folder.c_str(), kEvents);
    if (watch < 0)
        return false;
    m_folders[folder] = watch;
    // inotify returns the same watch number for the same directory, so two names reaching it
    // through a symlink share one watch and are listed together.
    m_watchFolders[watch].push_back(folder);
    // Anything cached before the watch existed may be stale.
    BumpFolder(folder);
    return true;
}

void FileChangeMonitor::ForgetFolder(const std::string& folder)
{
    auto it = m_folders.find(folder);
    if (it == m_folders.end())
        return;
    int watch = it->second;
    // This destroys the map's key, so folder must not refer to it; callers pass strings from their
    // own vectors.
    m_folders.erase(it);
    // A new epoch makes the entries in m_resolved and the registrations stale at once, without
    // searching for them.
    ++m_watchEpoch;
    auto& names = m_watchFolders[watch];
    names.erase(std::remove(names.begin(), names.end(), folder), names.end());
    // The kernel watch goes only with its last name, as the other names still depend on it.
    if (names.empty()) {
        m_watchFolders.erase(watch);
        ::inotify_rm_watch(m_fd, watch);
    }
    BumpFolder(folder);
}

// Reaches files at any depth below folder, not just its direct children.
void FileChangeMonitor::BumpFolder(const std::string& folder)
{
    for (auto& [path, generation] : m_files)
        if (IsInside(path, folder))
            generation = NextGeneration();
}

// Outside a Batch, pending events are read first, so a change already queued shows in the answer.
// Inside one, that read is skipped.
std::uint64_t FileChangeMonitor::Generation(const std::string& rawPath)
{
    std::lock_guard lock(m_mutex);
    if (!t_inBatch)
        PollLocked();
    const std::atomic<std::uint64_t>* entry = nullptr;
    return GenerationLocked(rawPath, entry);
}

std::uint64_t FileChangeMonitor::Generation(Registration& registration)
{
    // Inside a Batch no events are read, so an entry whose folders are still watched holds the
    // answer; every event that may change the file stores a new value into it.
    if (t_inBatch && registration.m_monitor == this && registration.m_generation != nullptr &&
        registration.m_watchEpoch == m_watchEpoch.load(std::memory_order_acquire))
        return registration.m_generation->load(std::memory_order_acquire);
    std::lock_guard lock(m_mutex);
    if (!t_inBatch)
        PollLocked();
    const std::atomic<std::uint64_t>* entry = nullptr;
    const std::uint64_t generation = GenerationLocked(registration.m_path, entry);
    registration.m_monitor = this;
    registration.m_generation = entry;
    // Relaxed order is enough, because the epoch changes only under m_mutex, which is held here.
    registration.m_watchEpoch = m_watchEpoch.load(std::memory_order_relaxed);
    return generation;
}

// Needs m_mutex held. entry is set only when the answer may be reused without a new lookup;
// otherwise it stays null and a registration comes back here next time. It points into m_files, so
// entries there must neither be erased nor move.
std::uint64_t FileChangeMonitor::GenerationLocked(const std::string& rawPath, const std::atomic<std::uint64_t>*& entry)
{
    if (m_fd < 0)
        return NextGeneration();
    // Keyed by the caller's own spelling, so a repeated lookup skips normalizing and the watch
    // checks until the epoch changes.
    if (auto known = m_resolved.find(rawPath); known != m_resolved.end() && known->second.watchEpoch == m_watchEpoch) {
        entry = known->second.generation;  // its folders are still watched
        return entry->load();
    }
    std::string path = Normalize(rawPath);
    std::string folder = FolderOf(path);
    // The folder's parent is watched too, so a folder that is removed, renamed or replaced
    // invalidates what was read from it.
    const bool parentWatched = folder == "." || folder == "/" || EnsureWatched(FolderOf(folder));
    // Without a watch a change would go unnoticed, so a new generation makes the caller treat the
    // file as changed. The watch comes before the lstat() below, so later changes are reported.
    if (!EnsureWatched(folder))
        return NextGeneration();
    auto file = m_files.find(path);
    if (file == m_files.end()) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return NextGeneration();  // a symlink's target can change where no watch sees it
        // A file that does not exist gets an entry too; its creation then arrives as an event in
        // the watched folder.
        file = m_files.try_emplace(path, NextGeneration()).first;
    }
    // With the parent unwatched the generation is still returned but not cached, so the next call
    // tries that watch again.
    if (parentWatched) {
        m_resolved[rawPath] = Resolved{&file->second, m_watchEpoch};
        entry = &file->second;
    }
    return file->second.load();
}

void FileChangeMonitor::Poll()
{
    std::lock_guard lock(m_mutex);
    PollLocked();
}

FileChangeMonitor::Batch::Batch(FileChangeMonitor& monitor) : Batch(monitor, true) {}

// Polls before setting the flag, so the Batch starts from the events pending at that moment.
FileChangeMonitor::Batch::Batch(FileChangeMonitor& monitor, bool poll)
{
    if (poll)
        monitor.Poll();
    t_inBatch = true;
}

// The flag is per thread and is cleared rather than counted, so a Batch must end on the thread
// that began it, and a thread should hold one at a time.
FileChangeMonitor::Batch::~Batch()
{
    t_inBatch = false;
}

// Marks a file changed without waiting for an event. An unknown path needs nothing, as its first
// lookup creates a generation.
void FileChangeMonitor::Touch(const std::string& rawPath)
{
    std::lock_guard lock(m_mutex);
    if (auto file = m_files.find(Normalize(rawPath)); file != m_files.end())
        file->second = NextGeneration();
}

void FileChangeMonitor::PollLocked()
{
    if (m_fd < 0)
        return;
    // Aligned for the cast below, and far larger than one event with the longest file name, so a
    // read does not fail for lack of room.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0)
            return;  // nothing pending
        for (char* p = buffer; p < buffer + n;) {
            auto* event = reinterpret_cast<inotify_event*>(p);
            // Advances before the event is handled, so each continue below moves on to the next
            // one. len includes the padding after the name.
            p += sizeof(inotify_event) + event->len;
            // The kernel dropped events and cannot say which, so all known files count as changed.
            if (event->mask & IN_Q_OVERFLOW) {
                for (auto& entry : m_files)
                    entry.second = NextGeneration();
                continue;
            }
            // Events queued before a watch was removed can still arrive; their number is no longer
            // known.
            auto watched = m_watchFolders.find(event->wd);
            if (watched == m_watchFolders.end())
                continue;
            // A copy, because ForgetFolder() edits the original list.
            std::vector<std::string> folders = watched->second;
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                // Watched folders below a moved folder still watch the moved ones, not what now
                // stands at their paths.
                std::vector<std::string> gone = folders;
                for (const std::string& folder : folders)
                    for (const auto& entry : m_folders)
                        if (IsInside(entry.first, folder))
                            gone.push_back(entry.first);
                // Names are collected first, since ForgetFolder() erases from m_folders and would
                // break a loop over it. A repeated name does no harm: the second call finds
                // nothing.
                for (const std::string& folder : gone)
                    ForgetFolder(folder);
                continue;
            }
            // An event without a name concerns the folder itself, not a file in it.
            if (event->len == 0)
                continue;
            for (const std::string& folder : folders) {
                // Builds the path as Normalize() would spell it, or the lookup would miss: "f" in
                // ".", "/f" in "/".
                std::string path = folder == "." ? std::string(event->name)
                                   : folder == "/" ? "/" + std::string(event->name)
                                                   : folder + "/" + event->name;
                if (auto file = m_files.find(path); file != m_files.end())
                    file->second = NextGeneration();
                // A watched folder below this one was created, removed or renamed.
                std::vector<std::string> below;
                // If "a" is renamed while "a/b" is watched, both names are forgotten, and the next
                // lookup watches whatever then stands there.
                for (const auto& entry : m_folders)
                    if (entry.first == path || IsInside(entry.first, path))
                        below.push_back(entry.first);
                for (const std::string& gone : below)
                    ForgetFolder(gone);
            }
        }
    }
}
