// Messages for the user that arise while capturing, such as why plug-ins do not run in the plug-in runner: each said once per run.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

// Shared by the run's engines and their receive threads; the window shows Text() in its status
// bar, the headless run hears each message on standard error as it comes.
class RunMessages {
public:
    using Listener = std::function<void(const std::string& text)>;

    explicit RunMessages(Listener listener = nullptr) : m_listener(std::move(listener)) {}

    // Keeps text unless it was said before in this run; the listener hears each new one, in
    // order. From any thread.
    void Say(const std::string& text);
    // Everything said so far, in order, separated by "; "; empty when nothing was.
    std::string Text() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_said;
    Listener m_listener;
};
