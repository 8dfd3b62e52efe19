// The private temporary packet folder: kept open by descriptor, files created and removed relative to it.
#include "TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

#include "ReadRegularFile.h"
#include "SystemInfo.h"
#include "WriteAll.h"

namespace {

constexpr const char* kFolderName = "~hv_tmp";
constexpr std::size_t kMaxDatagramBytes = 65535;

// A folder we may use: a real directory of ours that nobody else can read, write or enter.
bool IsPrivateFolder(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

int OpenFolder(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A name that stays inside the folder when opened relative to it.
bool IsPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

struct Entry {
    std::string name;
    std::uint64_t size = 0;
    struct timespec modified {};
};

// Every entry of the folder except "." and ".." that is not itself a folder.
std::vector<Entry> ListFiles(int dirFd)
{
    std::vector<Entry> entries;
    int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return entries;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return entries;
    }
    while (const struct dirent* item = ::readdir(dir)) {
        std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(info.st_mode))
            continue;
        entries.push_back({std::move(name), static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0)),
                           info.st_mtim});
    }
    ::closedir(dir);
    return entries;
}

// Name order in which "9_..." comes before "10_...": the leading row numbers compare as numbers.
bool NameBefore(const std::string& a, const std::string& b)
{
    auto digits = [](const std::string& s) {
        std::size_t n = 0;
        while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n])))
            ++n;
        return n;
    };
    std::size_t da = digits(a), db = digits(b);
    std::size_t za = 0, zb = 0;
    while (za + 1 < da && a[za] == '0')
        ++za;
    while (zb + 1 < db && b[zb] == '0')
        ++zb;
    if (da > 0 && db > 0) {
        std::string_view na(a.data() + za, da - za), nb(b.data() + zb, db - zb);
        if (na.size() != nb.size())
            return na.size() < nb.size();
        if (na != nb)
            return na < nb;
    }
    return a < b;
}

bool OlderFirst(const Entry& a, const Entry& b)
{
    if (a.modified.tv_sec != b.modified.tv_sec)
        return a.modified.tv_sec < b.modified.tv_sec;
    if (a.modified.tv_nsec != b.modified.tv_nsec)
        return a.modified.tv_nsec < b.modified.tv_nsec;
    return NameBefore(a.name, b.name);
}

}  // namespace

TempFolder::TempFolder() : TempFolder(TempPath()) {}

TempFolder::TempFolder(std::string base, TempWriterOptions options)
    : m_base(std::move(base)), m_options(std::move(options))
{
    while (m_base.size() > 1 && m_base.back() == '/')
        m_base.pop_back();
    m_options.writers = std::max<std::size_t>(m_options.writers, 1);
    m_options.queueFiles = std::max<std::size_t>(m_options.queueFiles, 1);
}

TempFolder::~TempFolder()
{
    {
        // Files still queued are written: nothing that was handed over is lost.
        std::lock_guard lock(m_queueMutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    for (std::thread& writer : m_writers)
        writer.join();
    CloseFolderLocked();
}

void TempFolder::CloseFolderLocked()
{
    if (m_dirFd >= 0)
        ::close(m_dirFd);
    m_dirFd = -1;
    m_folder.clear();
}

bool TempFolder::EnsureFolderLocked()
{
    if (m_dirFd >= 0) {
        struct stat info {};
        if (::fstat(m_dirFd, &info) == 0 && info.st_nlink > 0)
            return true;
        CloseFolderLocked();  // removed underneath: make it again
    }

    std::string path = m_base + "/" + kFolderName;
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
        int fd = OpenFolder(path);
        if (fd >= 0 && IsPrivateFolder(fd)) {
            m_dirFd = fd;
            m_folder = path + "/";
            return true;
        }
        if (fd >= 0)
            ::close(fd);
    }

    // The usual path is missing, planted or open to others: use a fresh private folder instead.
    std::string pattern = path + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return false;
    int fd = OpenFolder(pattern);
    if (fd < 0 || !IsPrivateFolder(fd)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_dirFd = fd;
    m_folder = pattern + "/";
    return true;
}

std::shared_lock<std::shared_mutex> TempFolder::SharedFolder()
{
    for (;;) {
        std::shared_lock shared(m_folderMutex);
        if (m_dirFd >= 0) {
            struct stat info {};
            if (::fstat(m_dirFd, &info) == 0 && info.st_nlink > 0)
                return shared;
        }
        shared.unlock();
        std::unique_lock exclusive(m_folderMutex);
        if (!EnsureFolderLocked())
            return {};
    }
}

std::string TempFolder::GetTempFolder()
{
    std::unique_lock lock(m_folderMutex);
    EnsureFolderLocked();
    return m_folder;
}

void TempFolder::ClearTempFolder()
{
    {
        std::unique_lock queue(m_queueMutex);
        m_changed.wait(queue, [this] { return !m_clearing; });  // one clear at a time
        m_clearing = true;
        // Queued writes are cancelled; a write under way is let finish before anything is deleted.
        for (const Job& job : m_queue) {
            if (!job.purge)
                DropPendingLocked(job.name);
            else
                --m_purges;
        }
        m_queue.clear();
        m_queuedBytes = 0;
        m_changed.notify_all();
        m_changed.wait(queue, [this] { return m_running == 0; });
        m_onDisk = 0;  // every file of ours is about to go
        if (m_pending.find(m_newest) == m_pending.end())
            m_newest.clear();  // unless it was queued while this clear waited
    }
    {
        std::unique_lock folder(m_folderMutex);
        if (EnsureFolderLocked())
            for (const Entry& entry : ListFiles(m_dirFd))
                ::unlinkat(m_dirFd, entry.name.c_str(), 0);
    }
    {
        std::lock_guard queue(m_queueMutex);
        m_clearing = false;
    }
    m_changed.notify_all();
}

bool TempFolder::MayPurge(const std::string& name, const std::string& spare)
{
    std::lock_guard queue(m_queueMutex);
    return name != m_newest && name != spare && m_pending.find(name) == m_pending.end();
}

std::uint64_t TempFolder::Purge(std::uint64_t bytes, const std::string& spare, std::uint64_t cancelled,
                                const std::unordered_set<std::string>* later)
{
    std::shared_lock folder = SharedFolder();
    if (!folder)
        return 0;
    std::vector<Entry> entries = ListFiles(m_dirFd);
    std::sort(entries.begin(), entries.end(), OlderFirst);
    std::uint64_t deleted = 0;
    std::uint64_t counted = 0;  // deleted plus, once passed, the cancelled writes
    bool cancelledCounted = cancelled == 0 || later == nullptr;
    for (const Entry& entry : entries) {
        // The cancelled files would have stood between the older files and these.
        if (!cancelledCounted && later->count(entry.name) != 0) {
            counted += cancelled;
            cancelledCounted = true;
        }
        if (counted >= bytes)
            break;
        // Names are unique until the next clear, which waits for this purge: the check stays true.
        if (MayPurge(entry.name, spare) && ::unlinkat(m_dirFd, entry.name.c_str(), 0) == 0) {
            deleted += entry.size;
            counted += entry.size;
        }
    }
    return deleted;
}

void TempFolder::PurgeTempFolder(std::uint64_t bytes)
{
    const std::uint64_t deleted = Purge(bytes, {});
    std::lock_guard queue(m_queueMutex);
    TakeOnDiskLocked(deleted);
}

void TempFolder::QueuePurge(std::uint64_t bytes)
{
    Job job;
    job.purge = true;
    job.purgeBytes = bytes;
    Enqueue(std::move(job));
}

void TempFolder::PlanPurgeLocked(Job& purge)
{
    const std::uint64_t bytes = purge.purgeBytes;
    const std::uint64_t onDisk = m_onDisk > 0 ? static_cast<std::uint64_t>(m_onDisk) : 0;
    purge.expected = std::min(onDisk, bytes);
    // The estimate is exact only once every earlier purge has run: what an outstanding one frees
    // beyond its share is not known yet, so this purge then cancels nothing.
    if (onDisk < bytes && m_purges == 0) {
        // Our files on disk fall short: the oldest queued writes would be deleted next.
        const std::uint64_t shortfall = bytes - onDisk;
        std::deque<Job> kept;
        for (Job& queued : m_queue) {
            if (queued.purge || queued.name == purge.spare || purge.cancelled >= shortfall) {
                if (!queued.purge && purge.cancelled > 0)
                    purge.later.insert(queued.name);
                kept.push_back(std::move(queued));
                continue;
            }
            purge.cancelled += queued.bytes.size();
            m_queuedBytes -= queued.bytes.size();
            DropPendingLocked(queued.name);
        }
        m_queue = std::move(kept);
    }
    TakeOnDiskLocked(purge.expected);
    ++m_purges;
}

void TempFolder::DropPendingLocked(const std::string& name)
{
    if (auto it = m_pending.find(name); it != m_pending.end() && --it->second == 0)
        m_pending.erase(it);
}

// Sizes stay far below the int64 range: at most a queue's worth of bytes or one purge request.
void TempFolder::AddOnDiskLocked(std::uint64_t bytes)
{
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::int64_t amount = static_cast<std::int64_t>(std::min(bytes, kMax));
    m_onDisk = m_onDisk > std::numeric_limits<std::int64_t>::max() - amount ? std::numeric_limits<std::int64_t>::max()
                                                                           : m_onDisk + amount;
    if (m_purges == 0 && m_onDisk < 0)
        m_onDisk = 0;
}

void TempFolder::TakeOnDiskLocked(std::uint64_t bytes)
{
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::int64_t amount = static_cast<std::int64_t>(std::min(bytes, kMax));
    m_onDisk = m_onDisk < std::numeric_limits<std::int64_t>::min() + amount ? std::numeric_limits<std::int64_t>::min()
                                                                           : m_onDisk - amount;
    // With no purge outstanding the estimate stands for files on disk: never fewer than none.
    if (m_purges == 0 && m_onDisk < 0)
        m_onDisk = 0;
}

void TempFolder::RemoveTempFolder()
{
    std::unique_lock lock(m_folderMutex);
    if (m_dirFd < 0) {
        // Not opened by this object: only a folder that passes the same checks is removed.
        if (!EnsureFolderLocked())
            return;
    }
    struct stat ours {}, atPath {};
    std::string path = m_folder.substr(0, m_folder.size() - 1);
    // Remove the path only while it still names the folder we hold open.
    if (::fstat(m_dirFd, &ours) == 0 && ::lstat(path.c_str(), &atPath) == 0 && ours.st_dev == atPath.st_dev &&
        ours.st_ino == atPath.st_ino)
        ::rmdir(path.c_str());
    CloseFolderLocked();
}

std::string TempFolder::FileName(const std::string& numberText, const std::string& timeText)
{
    std::string name = numberText + "_" + timeText;
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '.' || c == ':' || c == '/'; }, '_');
    return name;
}

bool TempFolder::WriteFile(int dirFd, const std::string& fileName, const char* data, std::size_t size)
{
    // O_NONBLOCK keeps a planted FIFO from blocking the writer; regular files ignore it.
    int fd = ::openat(dirFd, fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                      0600);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && WriteAll(fd, data, size);
    if (::close(fd) != 0)
        ok = false;
    if (!ok && S_ISREG(info.st_mode))
        ::unlinkat(dirFd, fileName.c_str(), 0);  // never leave a partial copy to be shown later
    return ok;
}

bool TempFolder::StoreDatagram(const std::string& fileName, const WSABUF& datagram)
{
    if (!IsPlainName(fileName) || (datagram.buf == nullptr && datagram.len > 0))
        return false;
    bool ok = false;
    if (std::shared_lock folder = SharedFolder())
        ok = WriteFile(m_dirFd, fileName, datagram.buf, datagram.len);
    if (ok) {
        std::lock_guard queue(m_queueMutex);
        AddOnDiskLocked(datagram.len);
    }
    return ok;
}

bool TempFolder::QueueDatagram(const std::string& fileName, const WSABUF& datagram,
                               std::shared_ptr<std::atomic<std::uint64_t>> failed)
{
    if (!IsPlainName(fileName) || (datagram.buf == nullptr && datagram.len > 0))
        return false;
    Job job;
    job.name = fileName;
    job.bytes.assign(datagram.buf, datagram.len);
    job.failed = std::move(failed);
    Enqueue(std::move(job));
    return true;
}

void TempFolder::Enqueue(Job job)
{
    std::unique_lock queue(m_queueMutex);
    if (m_writers.empty())
        for (std::size_t i = 0; i < m_options.writers; ++i)
            m_writers.emplace_back(&TempFolder::WriterLoop, this);
    const std::size_t size = job.bytes.size();
    auto hasRoom = [&] {
        return m_queue.empty() ||
               (m_queue.size() < m_options.queueFiles && m_queuedBytes + size <= m_options.queueBytes);
    };
    if (!hasRoom()) {
        ++m_waiting;
        m_changed.notify_all();  // lets tests see the waiting producer
        m_changed.wait(queue, hasRoom);
        --m_waiting;
    }
    if (job.purge) {
        job.spare = m_newest;  // the newest row when the purge was asked for stays, whatever follows
        PlanPurgeLocked(job);
    } else {
        ++m_pending[job.name];
        m_newest = job.name;
    }
    m_queuedBytes += size;
    m_queue.push_back(std::move(job));
    queue.unlock();
    m_changed.notify_all();
}

void TempFolder::FinishJob(const Job& job)
{
    if (!job.purge)
        DropPendingLocked(job.name);
    --m_running;
}

void TempFolder::WriterLoop()
{
    std::unique_lock queue(m_queueMutex);
    for (;;) {
        m_changed.wait(queue, [this] {
            return (!m_clearing && !m_purging && !m_queue.empty()) || (m_stopping && m_queue.empty());
        });
        if (m_queue.empty())
            return;
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= job.bytes.size();
        ++m_running;
        if (job.purge) {
            // The files queued before the purge are all written before it looks at the folder.
            m_purging = true;
            m_changed.wait(queue, [this] { return m_running == 1; });
        } else {
            AddOnDiskLocked(job.bytes.size());
        }
        queue.unlock();
        m_changed.notify_all();  // room in the queue
        if (job.purge) {
            const std::uint64_t deleted = Purge(job.purgeBytes, job.spare, job.cancelled, &job.later);
            queue.lock();
            m_purging = false;
            // What it freed beyond (or short of) the expected bytes corrects the estimate.
            --m_purges;
            if (deleted > job.expected)
                TakeOnDiskLocked(deleted - job.expected);
            else
                AddOnDiskLocked(job.expected - deleted);
        } else {
            if (m_options.beforeWrite)
                m_options.beforeWrite(job.name);
            bool ok = false;
            if (std::shared_lock folder = SharedFolder())
                ok = WriteFile(m_dirFd, job.name, job.bytes.data(), job.bytes.size());
            if (!ok && job.failed)
                job.failed->fetch_add(1, std::memory_order_relaxed);
            queue.lock();
            if (!ok)
                TakeOnDiskLocked(job.bytes.size());
        }
        FinishJob(job);
        m_changed.notify_all();  // a pending name is written, or the writers are idle
    }
}

std::optional<std::string> TempFolder::ReadDatagram(const std::string& fileName)
{
    if (!IsPlainName(fileName))
        return std::nullopt;
    {
        std::unique_lock queue(m_queueMutex);
        m_changed.wait(queue, [&] { return m_pending.find(fileName) == m_pending.end(); });
    }
    std::shared_lock folder = SharedFolder();
    if (!folder)
        return std::nullopt;
    const int fd = ::openat(m_dirFd, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> bytes = ReadRegularFile(fd, kMaxDatagramBytes);
    ::close(fd);
    return bytes;
}

void TempFolder::WaitIdle()
{
    std::unique_lock queue(m_queueMutex);
    m_changed.wait(queue, [this] { return m_queue.empty() && m_running == 0; });
}

std::size_t TempFolder::PendingWrites()
{
    std::lock_guard queue(m_queueMutex);
    std::size_t count = 0;
    for (const auto& entry : m_pending)
        count += entry.second;
    return count;
}

std::size_t TempFolder::WaitingProducers()
{
    std::lock_guard queue(m_queueMutex);
    return m_waiting;
}

std::int64_t TempFolder::CapFromSetting(const std::string& text)
{
    constexpr std::int64_t kUnit = 1'000'000;
    constexpr std::int64_t kMaxNumber = std::numeric_limits<std::int64_t>::max() / kUnit;
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t number = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        number = number * 10 + (text[i] - '0');
        if (number > kMaxNumber) {
            number = kMaxNumber;
            break;
        }
    }
    return (negative ? -number : number) * kUnit;
}
