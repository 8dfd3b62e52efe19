// FileNotices: deduplicated notice lines, printed at once headless or kept for the window's next look.
#include "platform/FileNotices.h"

// Report drops a line already in m_said, then either prints it to m_out or queues it in m_waiting,
// which PrintTo or Take empties; one mutex guards all of it.
FileNotices& FileNotices::Shared()
{
    static FileNotices notices;
    return notices;
}

void FileNotices::Report(Kind kind, const std::string& line)
{
    std::lock_guard lock(m_mutex);
    // The text alone is the key, whatever its kind, and it outlives Take.
    if (!m_said.insert(line).second)
        return;
    if (kind == Kind::Failed)
        m_failed = true;
    if (m_out != nullptr) {
        std::fprintf(m_out, "halvern: %s\n", line.c_str());
        std::fflush(m_out);
        return;
    }
    m_waiting.push_back(Notice{kind, line});
}

void FileNotices::PrintTo(std::FILE* out)
{
    std::lock_guard lock(m_mutex);
    m_out = out;
    if (m_out == nullptr)
        return;
    // Still under the lock, so no newer line can be printed before these.
    for (const Notice& notice : m_waiting)
        std::fprintf(m_out, "halvern: %s\n", notice.line.c_str());
    std::fflush(m_out);
    m_waiting.clear();
}

std::vector<FileNotices::Notice> FileNotices::Take()
{
    std::lock_guard lock(m_mutex);
    std::vector<Notice> taken;
    taken.swap(m_waiting);
    return taken;
}

bool FileNotices::AnyFailed() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}
