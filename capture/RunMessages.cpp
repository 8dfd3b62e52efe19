// RunMessages: the list of what was said, behind a mutex.
#include "capture/RunMessages.h"

#include <algorithm>

// Remembers each distinct text and calls the listener with the mutex still held, so the listener
// must not call Say or Text on the same object.
void RunMessages::Say(const std::string& text)
{
    const std::lock_guard lock(m_mutex);
    if (std::find(m_said.begin(), m_said.end(), text) != m_said.end())
        return;
    m_said.push_back(text);
    if (m_listener)
        m_listener(text);
}

std::string RunMessages::Text() const
{
    const std::lock_guard lock(m_mutex);
    std::string text;
    for (const std::string& said : m_said)
        text += (text.empty() ? "" : "; ") + said;
    return text;
}
