// The lines that say a data file was refused or could not be used, each said once, to standard error or to the window.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class FileNotices {
public:
    enum class Kind {
        Refused,   // a file not used (untrusted, not a regular file): the run goes on without it
        Failed,    // a Resource folder or rule file the capture needs: a headless run ends with status 1
        Settings,  // the settings file cannot be used: the window says so in a message box
    };
    struct Notice {
        Kind kind;
        std::string line;
    };

    // The one channel of the process: the files are found deep in the capture's threads, and
    // whoever shows the lines (the headless run, the window) takes them from here.
    static FileNotices& Shared();

    // Says line once for the life of the process (the same line again is dropped, so a refused
    // file costs one line, not one per datagram).
    void Report(Kind kind, const std::string& line);
    // From now on every new line also goes to out at once, as "halvern: LINE" (headless); the
    // lines said before are printed now. nullptr stops it.
    void PrintTo(std::FILE* out);
    // The lines said since the last call, for the window.
    std::vector<Notice> Take();
    // True once a Failed line was said.
    bool AnyFailed() const;

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_said;
    std::vector<Notice> m_waiting;
    std::FILE* m_out = nullptr;
    bool m_failed = false;
};
