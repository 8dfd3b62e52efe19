// What a caller of the program may attach to the window run (a benchmark's load probe, for one).
#pragma once

#include <functional>
#include <memory>

class CMainDlg;

class WindowWatch {
public:
    virtual ~WindowWatch() = default;
    // Called once the window exists and before its event loop runs.
    virtual void Watch(CMainDlg& window) = 0;
    // The run's exit status once the window has closed.
    virtual int ExitStatus() const = 0;
};

// Made after the application object exists, so the watch may own timers and widgets.
using WindowWatchFactory = std::function<std::unique_ptr<WindowWatch>()>;
